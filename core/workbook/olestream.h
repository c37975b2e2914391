#pragma once

#include <QByteArrayView>
#include <QString>

#include <memory>

// The container of an .xls workbook: an OLE2 compound file, opened with libgsf.
namespace zorvane::workbook {

struct OleFile;

// The bytes of a workbook's "Workbook" (BIFF8) or "Book" (BIFF5) stream; owner keeps them alive.
struct WorkbookStream {
    std::shared_ptr<const OleFile> owner;
    QByteArrayView bytes;
};

// The workbook stream of the OLE2 file at path. Where its blocks follow each other in the file,
// as they mostly do, libgsf hands out the file's own bytes and nothing is copied. A file that is no
// readable workbook, is encrypted or damaged: a WorkbookError naming it.
WorkbookStream workbookStream(const QString &path);

} // namespace zorvane::workbook
