#pragma once

#include <QByteArray>
#include <QList>

// ZIP archives for the benchmarks' workbooks.
namespace zorvane::bench {

// A member of an archive as it is stored: deflated or not, with the CRC and size of its content.
struct ZipEntry {
    QByteArray name;
    QByteArray data;
    bool deflated = false;
    quint32 crc = 0;
    quint32 size = 0;
};

// The content stored as it is (OpenDocument's mimetype), or deflated.
ZipEntry storedEntry(const QByteArray &name, const QByteArray &content);
ZipEntry deflatedEntry(const QByteArray &name, const QByteArray &content);

// An archive of the entries in order.
QByteArray zipOf(const QList<ZipEntry> &entries);

} // namespace zorvane::bench
