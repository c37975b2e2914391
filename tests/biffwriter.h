#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// Writes .xls workbooks record by record (BIFF8, or BIFF5 with 8-bit texts), so tests and benchmarks
// can make exactly the records they need: strings split across CONTINUE records, MULRK, formulas
// with text results, encryption markers, and damaged lengths and counts.
namespace zorvane::test {

// Little-endian bytes of a record's body.
class BiffBytes
{
public:
    BiffBytes &u8(int value);
    BiffBytes &u16(int value);
    BiffBytes &u32(quint32 value);
    BiffBytes &f64(double value);
    BiffBytes &raw(const QByteArray &bytes);
    const QByteArray &bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// A record: its id, its length and its body.
QByteArray biffRecord(int id, const QByteArray &body);

class BiffBook
{
public:
    // biff5: Excel 5.0/95 records; its texts are written in codePage (936 is GBK).
    explicit BiffBook(bool biff5 = false, int codePage = 936);

    void setDate1904(bool on) { m_date1904 = on; }
    // The shared string table is cut into CONTINUE records of at most this many bytes (8224 in
    // Excel); smaller pieces split strings more often.
    void setSstPieceSize(int bytes) { m_pieceSize = bytes; }
    // An XF (cell format) index for a number format code.
    int formatXf(const QString &code);
    // A record added to the workbook part before the sheets' entries (e.g. FILEPASS).
    void addGlobalRecord(int id, const QByteArray &body);

    // type 0 is a worksheet, 2 a chart; visibility 1 hidden. Cells go to the last sheet added.
    void addSheet(const QString &name, int type = 0, int visibility = 0);
    void text(int row, int column, const QString &text, int xf = 15); // LABELSST (BIFF8) or LABEL (BIFF5)
    void label(int row, int column, const QString &text, int xf = 15); // an inline LABEL record
    // A shared string with formatting runs and phonetic data (BIFF8).
    void richText(int row, int column, const QString &text, int runs, int phonetic);
    void number(int row, int column, double value, int xf = 0); // NUMBER
    void rk(int row, int column, double value, int xf = 0);     // RK, for integers
    void mulRk(int row, int firstColumn, const std::vector<double> &integers);
    void boolean(int row, int column, bool value);
    void error(int row, int column, int code);
    void formulaNumber(int row, int column, double value, int xf = 0);
    void formulaText(int row, int column, const QString &text, int pieceSize = 8224);
    void formulaBoolean(int row, int column, bool value);
    // A formula whose stored result is the empty text: what xlwt writes for every formula.
    void formulaEmptyText(int row, int column);
    void blank(int row, int column);
    void addSheetRecord(int id, const QByteArray &body);

    // The whole workbook stream.
    QByteArray stream() const;

private:
    QByteArray globals(const std::vector<quint32> &sheetOffsets) const;
    QByteArray sheetStream(size_t index) const;
    QByteArray sharedStrings() const;
    QByteArray cellHead(int row, int column, int xf);
    QByteArray string16(const QString &text) const;

    struct SheetData {
        QString name;
        int type = 0;
        int visibility = 0;
        QByteArray records;
        int rows = 0;    // one past the last row with a cell
        int columns = 0; // one past the last column with a cell
    };
    bool m_biff5;
    int m_codePage;
    bool m_date1904 = false;
    int m_pieceSize = 8224;
    QStringList m_formats;
    QByteArray m_globalExtra;
    QStringList m_strings;
    std::vector<std::pair<int, int>> m_extras; // per shared string: formatting runs, phonetic bytes
    std::vector<SheetData> m_sheets;
};

// Writes stream as the named stream of a new OLE2 compound file at path; false on failure.
bool writeOle2(const QString &path, const QByteArray &stream, const char *streamName = "Workbook");

} // namespace zorvane::test
