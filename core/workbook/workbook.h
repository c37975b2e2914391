#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>
#include <vector>

// Reading workbooks: one reader per format behind one interface. Every cell becomes the text the
// spreadsheet shows for it.
namespace zorvane::workbook {

// A workbook that cannot be read: the message names the file and what is wrong with it, ready for
// the error box or standard error.
class WorkbookError : public std::runtime_error
{
public:
    explicit WorkbookError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// One sheet as read: the cells of its first row are the column titles, the rows below are the data.
// Every row, titles included, holds exactly columnCount cells (the widest row of the sheet); missing
// cells are empty texts. Trailing rows and columns that hold nothing are not part of the sheet.
struct Sheet {
    int columnCount = 0;
    QStringList titles;
    std::vector<QStringList> rows;
};

// An open workbook. Readers keep what they need of the file in memory and never write to it.
class WorkbookReader
{
public:
    virtual ~WorkbookReader() = default;

    // The worksheets' names in the workbook's order, as the spreadsheet shows them on its tabs.
    virtual QStringList sheetNames() const = 0;

    // Reads the sheet at index (into sheetNames()). Throws WorkbookError when it cannot be read.
    virtual Sheet readSheet(int index) = 0;
};

// Opens the workbook at path, choosing the reader by the file's content, not its extension:
// .xls (OLE2 compound file), .xlsx and .ods (ZIP), otherwise CSV/TSV text. Throws WorkbookError.
std::unique_ptr<WorkbookReader> openWorkbook(const QString &path);

} // namespace zorvane::workbook
