#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace zorvane {

// A mounted file system a user would pick files from.
struct Volume {
    QByteArray mountPoint; // ending with '/'
    QString label;         // the file system's label; may be empty
};

// Whether a mount is one a user picks files from: not a pseudo file system (proc, sysfs, cgroup,
// tmpfs, ...), not a snap's squashfs or an overlay layer, not under the system's own trees.
bool isPickableVolume(const QByteArray &mountPoint, const QByteArray &fileSystemType);

// The pickable volumes: "/" first, then the one holding home, then the others by mount point.
QList<Volume> pickableVolumes(const QByteArray &home);

// The same from the text of a mount table (/proc/self/mounts), whose mount points are bytes.
QList<Volume> pickableVolumesIn(const QByteArray &mountTable, const QByteArray &home);

// The volume of the list that holds path: the one with the longest mount point leading it.
int volumeHolding(const QList<Volume> &volumes, const QByteArray &path);

} // namespace zorvane
