#pragma once

#include "list/cancel.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>

// Writing a grid of texts to a workbook file: .xls (BIFF8 in an OLE2 file), .xlsx or .csv.
namespace zorvane::workbook {

enum class WorkbookFormat { Xls, Xlsx, Csv };

// Rows a worksheet can hold in each format (.csv has no limit of its own).
constexpr int xlsMaxRows = 65536;
constexpr int xlsxMaxRows = 1048576;
// Characters (UTF-16 units) a spreadsheet cell can hold; longer texts are cut there.
constexpr int cellTextLimit = 32767;

// A workbook that could not be written: the message says which file and why, ready for the error
// box or standard error.
class ExportError : public std::runtime_error
{
public:
    explicit ExportError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The letters of sheet column k (counted from 1): "A" to "Z" for 1 to 26; above 26 two letters, the
// first from k div 26 and the second from k mod 26, with "Z" second and the first letter one lower
// where k mod 26 is 0. Only 1 to 702 ("ZZ") name real columns; past that the first letter leaves
// the alphabet.
QString columnLetters(int k);

// "A1:" + the letters of the last column + the number of the last row.
QString rangeAddress(int columnCount, int rowCount);

// The format a file name's extension names (.xls, .xlsx or .csv, letter case ignored), if any.
std::optional<WorkbookFormat> formatOfFileName(QByteArrayView fileName);

// The texts to write: every cell becomes a text cell of the one worksheet, row 0 at sheet row 1,
// column 0 at sheet column A. Empty texts leave their cells empty.
class SheetGrid
{
public:
    virtual ~SheetGrid() = default;
    virtual int rowCount() const = 0;
    virtual int columnCount() const = 0;
    virtual QString text(int row, int column) const = 0;
    // The width a column is given in the sheet, in characters.
    virtual int columnWidth(int column) const;
};

// Told the number of rows written so far, now and then while a long grid is written.
using WriteProgress = std::function<void(int rowsDone)>;

// Writes the grid as a workbook of the format to path. Every text goes in without its carriage
// returns and cut to cellTextLimit. The workbook is written to a temporary file beside path that
// replaces path only once it is complete and on disk: a failure leaves an earlier file at path as it
// was and no temporary file behind. A grid too long for the format is refused before anything is
// written. Throws ExportError. Once cancel is set the writing stops and throws WorkCancelled, also
// leaving the earlier file and no temporary file.
void writeWorkbook(const SheetGrid &grid, const QByteArray &path, WorkbookFormat format,
                   const WriteProgress &progress = {}, const CancelFlag *cancel = nullptr);

} // namespace zorvane::workbook
