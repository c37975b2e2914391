#pragma once

#include "list/filetable.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QString>

namespace zorvane {

// The file picker's list: the names of one folder's files that match a mask, as bytes. A model over
// the names, so a folder of a hundred thousand files lists in one go.
class PickerFileModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    // Names are shown as the grid shows them; a name shown by its GBK reading has its exact bytes
    // as its tool-tip.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Moves the list to folder and mask, reading the folder again only when either differs from
    // what the list shows; returns whether it did.
    bool show(const QByteArray &folder, const QString &mask);
    // Reads the folder again.
    void reload();

    const QByteArray &folder() const { return m_folder; }
    const QString &mask() const { return m_mask; }
    const QByteArray &name(int row) const { return m_names[row]; }
    // The file's full path: the folder, a '/' unless it ends with one, the name.
    QByteArray path(int row) const;
    // The paths of the given rows in list order, whatever order the rows come in.
    PathList paths(QList<int> rows) const;

private:
    QByteArray m_folder;
    QString m_mask;
    QList<QByteArray> m_names;
};

} // namespace zorvane
