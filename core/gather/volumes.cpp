#include "volumes.h"

#include "folderscan.h"

#include <QFile>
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

QList<Volume> pickableVolumes(const QByteArray &home)
{
    QList<Volume> volumes;
    for (const QStorageInfo &storage : QStorageInfo::mountedVolumes()) {
        const QByteArray mountPoint = QFile::encodeName(storage.rootPath());
        if (!isPickableVolume(mountPoint, storage.fileSystemType()))
            continue;
        const QByteArray folder = AddSlash(mountPoint);
        const bool seen = std::any_of(volumes.cbegin(), volumes.cend(),
                                      [&](const Volume &v) { return v.mountPoint == folder; });
        if (!seen) // a folder mounted over shows once
            volumes.append({folder, storage.name()});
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
