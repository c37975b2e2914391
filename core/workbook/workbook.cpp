/*
 * Chooses a workbook's reader by its first eight bytes, and implements the lookups and building of
 * SheetRows, the sorted cell sets of Sheet and the followed readSheet(). SheetRows keeps all texts
 * in one UTF-8 block, with each cell's end offset and column and each row's first cell index;
 * lookups binary-search a row's columns, which stay ascending because cells are appended left to
 * right.
 */
#include "workbook.h"

#include "gather/regularfile.h"
#include "readers.h"

#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <algorithm>

namespace zorvane::workbook {

namespace {

// The first bytes of the file at path, which tell its format.
QByteArray fileHead(const QString &path)
{
    RegularFile file(QFile::encodeName(path));
    // Whether the file exists is asked only once opening has failed, to tell a missing file from
    // one that cannot be opened.
    if (!file.isOpen() && !QFileInfo::exists(path))
        throw WorkbookError(QStringLiteral("文件 %1 不存在").arg(path));
    if (!file.isOpen())
        throw WorkbookError(QStringLiteral("无法打开文件 %1: %2").arg(path, file.failure()));
    // A shorter file gives fewer bytes; an empty one gives none, which openWorkbook refuses.
    const std::optional<QByteArray> head = file.readFirst(8);
    if (!head)
        throw WorkbookError(QStringLiteral("无法读取文件 %1: %2").arg(path, file.failure()));
    return *head;
}

// Sorted, each cell once, for the binary searches.
std::vector<CellPosition> sortedOnce(std::vector<CellPosition> cells)
{
    // CellPosition orders by row, then column; duplicates go so binary_search sees each cell once.
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    return cells;
}

} // namespace

QByteArrayView SheetRows::utf8Cell(size_t row, int column) const
{
    const auto first = m_cellColumns.cbegin() + std::ptrdiff_t(m_rowStarts[row]);
    const auto last = m_cellColumns.cbegin() + std::ptrdiff_t(endOf(row));
    // Example: a row with columns 0, 3, 7 looked up at 5 finds 7, which does not match, so the
    // cell is empty.
    const auto found = std::lower_bound(first, last, column, [](quint16 a, int b) { return int(a) < b; });
    if (found == last || int(*found) != column)
        return {};
    return textOf(size_t(found - m_cellColumns.cbegin()));
}

QStringList SheetRows::operator[](size_t row) const
{
    // Sized to the row's width; columns without a cell stay empty texts.
    QStringList cells(width(row));
    for (int i = 0; i < cellCount(row); ++i)
        cells[columnOf(row, i)] = QString::fromUtf8(utf8At(row, i));
    return cells;
}

void SheetRows::appendCell(int column, QStringView text)
{
    if (text.isEmpty())
        return;
    // UTF-8 takes at most three bytes for a UTF-16 unit: encode straight into the block.
    const qsizetype start = m_text.size();
    // Room for three bytes per UTF-16 unit, then cut to what the encoder wrote; a stateless
    // encoder carries nothing from one cell into the next.
    m_text.resize(start + 3 * text.size());
    QStringEncoder utf8(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    char *end = utf8.appendToBuffer(m_text.data() + start, text);
    m_text.resize(end - m_text.constData());
    endCell(column);
}

void SheetRows::push_back(const QStringList &cells)
{
    startRow();
    // Every column is passed, empty ones included: appendCell() stores nothing for them, so each
    // text keeps its column.
    for (qsizetype column = 0; column < cells.size(); ++column)
        appendCell(int(column), QStringView(cells[column]));
}

void SheetRows::reserve(size_t rows, size_t cells, qsizetype bytes)
{
    m_rowStarts.reserve(rows);
    m_cellEnds.reserve(cells);
    m_cellColumns.reserve(cells);
    m_text.reserve(bytes);
}

bool Sheet::isFormulaWithoutResult(CellPosition cell) const
{
    return std::binary_search(m_formulasWithoutResult.cbegin(), m_formulasWithoutResult.cend(), cell);
}

void Sheet::setFormulasWithoutResult(std::vector<CellPosition> cells)
{
    m_formulasWithoutResult = sortedOnce(std::move(cells));
}

bool Sheet::isNumberCell(CellPosition cell) const
{
    return std::binary_search(m_numberCells.cbegin(), m_numberCells.cend(), cell);
}

void Sheet::setNumberCells(std::vector<CellPosition> cells)
{
    m_numberCells = sortedOnce(std::move(cells));
}

Sheet WorkbookReader::readSheet(int index, const ReadProgress &progress)
{
    // The destructor clears the reader's pointer to progress even when readSheet() throws, so no
    // later read reports to a ReadProgress that is gone.
    struct Following {
        WorkbookReader *reader;
        ~Following() { reader->follow(nullptr); }
    } following{this};
    follow(&progress);
    return readSheet(index);
}

std::unique_ptr<WorkbookReader> openWorkbook(const QString &path, const ReadProgress &progress)
{
    // Checked before opening, since opening a folder gives a less telling failure.
    if (QFileInfo(path).isDir()) // says more than "不是普通文件"
        throw WorkbookError(QStringLiteral("%1 是文件夹, 不是工作簿").arg(path));
    const QByteArray head = fileHead(path);
    if (head.isEmpty())
        throw WorkbookError(QStringLiteral("文件 %1 是空的, 不是工作簿").arg(path));
    static const char ole2Magic[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    // All eight bytes must match the OLE2 signature; fromRawData compares without copying.
    if (head == QByteArray::fromRawData(ole2Magic, 8))
        return openXlsWorkbook(path);
    // A ZIP local file header; anything else goes to the text reader, which decides whether it is
    // a table.
    if (head.startsWith("PK\x03\x04"))
        return openZipWorkbook(path, progress);
    return openCsvWorkbook(path);
}

} // namespace zorvane::workbook
