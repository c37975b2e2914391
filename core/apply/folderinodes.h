#pragma once

#include "list/cancel.h"
#include "list/nameindex.h"

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

namespace zorvane {

// The names a folder held when it was read, each with its inode number as the listing gives it, kept
// in step with the renames made there since. Lets an undo see what stands under a name without asking
// the disk for each name; whatever the listing says is still met by the rename's own refusal to
// replace a file, so a listing that went stale makes a rename fail, never replace.
class FolderInodes
{
public:
    // Reads the folder (a path ending with '/') with one listing; once cancel is set the listing
    // stops and nothing is known.
    explicit FolderInodes(const QByteArray &folder, const CancelFlag *cancel = nullptr);

    // False when the folder could not be read: nothing is known.
    bool listed() const { return m_listed; }
    // The device the folder is on.
    quint64 device() const { return m_device; }
    // The inode number of the entry named name, or 0 when none stood there.
    quint64 inodeAt(QByteArrayView name) const;
    // A rename made in this folder since it was read.
    void renamed(QByteArrayView from, QByteArrayView to);

private:
    NameIndex m_names;
    std::vector<quint64> m_inodes; // by name number; 0 once the name is gone
    quint64 m_device = 0;
    bool m_listed = false;
};

} // namespace zorvane
