#pragma once

#include <QByteArray>
#include <QList>
#include <utility>

// Building ZIP workbooks for the reader tests.
namespace zorvane::test {

// One member of an archive: its path with '/' separators and its content.
using ZipMember = std::pair<QByteArray, QByteArray>;

// A ZIP archive holding members in order, deflated.
QByteArray zipArchive(const QList<ZipMember> &members);

// How an archive marks its names' encoding: not at all (the code page of the system that made it),
// by the UTF-8 flag of each entry, or by an Info-ZIP Unicode Path extra field beside the stored name.
enum class ZipNameMark { None, Utf8Flag, UnicodePathField };

// A ZIP archive whose entries' names are marked; with UnicodePathField, unicodePaths holds the UTF-8
// path of each member in order.
QByteArray zipArchive(const QList<ZipMember> &members, ZipNameMark mark, const QList<QByteArray> &unicodePaths = {});

// Writes zipArchive(members) at path.
void writeZip(const QByteArray &path, const QList<ZipMember> &members);

// A ZIP bomb: an archive of members whose entry name inflates to size zero bytes (rounded up to
// 16 MiB, truthfully declared), deflated about a thousand to one.
QByteArray zipBomb(const QList<ZipMember> &members, const QByteArray &name, qint64 size);

// An archive whose member name holds, at byte at of its content, padding blanks (rounded up to
// 16 MiB, truthfully declared), deflated about a thousand to one.
QByteArray zipPadded(const QList<ZipMember> &members, const QByteArray &name, qsizetype at, qint64 padding);

// The members of a small .xlsx around one worksheet's <sheetData> content, with optional shared
// strings (the <si> elements), cell styles (the <styleSheet> content) and <workbookPr> attributes.
QList<ZipMember> xlsxMembers(const QByteArray &sheetData, const QByteArray &sharedStrings = {},
                             const QByteArray &styles = {}, const QByteArray &workbookProperties = {});

// The members of a small .ods whose content.xml holds the given <table:table> elements, after the
// given automatic styles.
QList<ZipMember> odsMembers(const QByteArray &tables, const QByteArray &automaticStyles = {});

} // namespace zorvane::test
