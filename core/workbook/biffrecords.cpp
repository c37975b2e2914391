/*
 * Reads the body of a BIFF8 string, with flags in its option byte saying which counts come before
 * the characters and how wide each character is.
 */
#include "biffrecords.h"

namespace zorvane::workbook::biff {

[[noreturn]] void damaged(const char *what)
{
    throw Damaged(QString::fromUtf8(what));
}

QString biff8StringBody(PieceReader &reader, qsizetype cch)
{
    const quint8 options = reader.u8();
    const quint16 runs = options & 0x08 ? reader.u16() : 0;
    const quint32 phonetic = options & 0x04 ? reader.u32() : 0;
    QString text = reader.characters(cch, options & 0x01);
    // Runs take four bytes each, so 3 runs and 10 phonetic bytes skip 22 bytes after the
    // characters.
    reader.skip(qint64(runs) * 4 + phonetic);
    return text;
}

} // namespace zorvane::workbook::biff
