#include "volumes.h"

#include "folderscan.h"

#include <QFile>
#include <QHash>
#include <QStorageInfo>

#include <algorithm>

namespace zorvane {

bool isPickableVolume(const QByteArray &mountPoint, const QByteArray &fileSystemType)
{
    static const QByteArrayList pseudoTypes = {
            "proc",     "sysfs",    "cgroup",  "cgroup2", "tmpfs",     "devtmpfs", "devpts",
            "mqueue",   "debugfs",  "tracefs", "securityfs", "pstore", "bpf",      "autofs",
            "hugetlbfs", "fusectl", "configfs", "binfmt_misc", "efivarfs", "ramfs", "nsfs",
            "rpc_pipefs", "squashfs", "overlay", "fuse.gvfsd-fuse", "fuse.portal", "nfsd",
            "selinuxfs", "cpuset"};
    if (mountPoint == "/")
        return true;
    if (pseudoTypes.contains(fileSystemType))
        return false;
    const QByteArray folder = AddSlash(mountPoint);
    // Removable media are mounted under /media or /run/media; the rest of these trees is the
    // system's own.
    if (folder.startsWith("/run/media/"))
        return true;
    for (const char *systemTree : {"/proc/", "/sys/", "/dev/", "/run/", "/snap/", "/boot/", "/var/lib/"}) {
        if (folder.startsWith(systemTree))
            return false;
    }
    return true;
}

namespace {

// A field of the mount table: the kernel writes a space, tab, line feed and backslash of a path as
// three octal digits after a backslash ("\\040"); every other byte stands as it is, UTF-8 or not.
QByteArray mountTableField(QByteArrayView field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const auto isOctal = [&](qsizetype k) { return k < field.size() && field[k] >= '0' && field[k] <= '7'; };
        if (field[i] == '\\' && isOctal(i + 1) && isOctal(i + 2) && isOctal(i + 3)) {
            out += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// The labels of the mounted file systems by device, where the file system has one.
QHash<QByteArray, QString> labelsByDevice()
{
    QHash<QByteArray, QString> labels;
    for (const QStorageInfo &storage : QStorageInfo::mountedVolumes()) {
        if (!storage.name().isEmpty())
            labels.insert(storage.device(), storage.name());
    }
    return labels;
}

} // namespace

QList<Volume> pickableVolumesIn(const QByteArray &mountTable, const QByteArray &home)
{
    const QHash<QByteArray, QString> labels = labelsByDevice();
    QList<Volume> volumes;
    for (const QByteArray &line : mountTable.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 3)
            continue;
        const QByteArray device = mountTableField(fields[0]);
        const QByteArray mountPoint = mountTableField(fields[1]);
        if (!mountPoint.startsWith('/') || !isPickableVolume(mountPoint, mountTableField(fields[2])))
            continue;
        const QByteArray folder = AddSlash(mountPoint);
        const bool seen = std::any_of(volumes.cbegin(), volumes.cend(),
                                      [&](const Volume &v) { return v.mountPoint == folder; });
        if (!seen) // a folder mounted over shows once
            volumes.append({folder, labels.value(device)});
    }
    if (std::none_of(volumes.cbegin(), volumes.cend(), [](const Volume &v) { return v.mountPoint == "/"; }))
        volumes.append({QByteArrayLiteral("/"), {}});
    const int homeVolume = volumeHolding(volumes, AddSlash(home));
    const QByteArray homeMount = homeVolume >= 0 ? volumes[homeVolume].mountPoint : QByteArray();
    const auto rank = [&](const Volume &v) { return v.mountPoint == "/" ? 0 : v.mountPoint == homeMount ? 1 : 2; };
    std::sort(volumes.begin(), volumes.end(), [&](const Volume &a, const Volume &b) {
        return rank(a) != rank(b) ? rank(a) < rank(b) : a.mountPoint < b.mountPoint;
    });
    return volumes;
}

QList<Volume> pickableVolumes(const QByteArray &home)
{
    // Read as bytes: Qt's list of mounted volumes decodes mount points as UTF-8 and so loses a
    // volume mounted on a folder whose name is not.
    QFile table(QStringLiteral("/proc/self/mounts"));
    const QByteArray text = table.open(QIODevice::ReadOnly) ? table.readAll() : QByteArray();
    return pickableVolumesIn(text, home);
}

int volumeHolding(const QList<Volume> &volumes, const QByteArray &path)
{
    const QByteArray folder = AddSlash(path);
    int best = -1;
    for (int i = 0; i < volumes.size(); ++i) {
        if (folder.startsWith(volumes[i].mountPoint)
            && (best < 0 || volumes[i].mountPoint.size() > volumes[best].mountPoint.size()))
            best = i;
    }
    return best;
}

} // namespace zorvane
