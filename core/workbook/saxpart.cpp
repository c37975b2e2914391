#include "saxpart.h"

#include "libraryerror.h"
#include "ziparchive.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace zorvane::workbook {

namespace {

// Ends the reading of a part once the parser has stopped.
struct ParserStopped {
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Cuts runs of blanks to longestRun before they reach the parser: no part of a workbook needs more
// (between elements blanks mean nothing, and no cell holds more than 32,767 characters), and a part
// padded with a gigabyte of them would keep the parser busy for seconds.
class BlankSqueezer
{
public:
    static constexpr qsizetype longestRun = qsizetype(1) << 16;

    // The piece, or what is kept of it (valid until the next call).
    QByteArrayView squeeze(QByteArrayView piece)
    {
        const qint64 runBefore = m_run;
        if (!exceedsRun(piece))
            return piece;
        m_run = runBefore;
        m_kept.resize(0);
        for (qsizetype i = 0; i < piece.size();) {
            const qsizetype start = i;
            if (!isBlank(piece[i])) {
                while (i < piece.size() && !isBlank(piece[i]))
                    ++i;
                m_kept.append(piece.data() + start, i - start);
                m_run = 0;
                continue;
            }
            i = endOfBlanks(piece, i);
            m_kept.append(piece.data() + start, std::clamp<qint64>(longestRun - m_run, 0, i - start));
            m_run += i - start;
        }
        return m_kept;
    }

private:
    // Follows the run of blanks through the piece; whether a run grows past the longest.
    bool exceedsRun(QByteArrayView piece)
    {
        for (qsizetype i = 0; i < piece.size();) {
            if (!isBlank(piece[i])) {
                m_run = 0;
                ++i;
                continue;
            }
            const qsizetype end = endOfBlanks(piece, i);
            m_run += end - i;
            if (m_run > longestRun)
                return true;
            i = end;
        }
        return false;
    }

    // Past the blanks from i on, eight spaces at a time where it can.
    static qsizetype endOfBlanks(QByteArrayView piece, qsizetype i)
    {
        static const char spaces[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
        while (i + 8 <= piece.size() && std::memcmp(piece.data() + i, spaces, 8) == 0)
            i += 8;
        while (i < piece.size() && isBlank(piece[i]))
            ++i;
        return i;
    }

    qint64 m_run = 0; // blanks that ended the pieces so far
    QByteArray m_kept;
};

} // namespace

void stopParse(SaxRun &run)
{
    xmlStopParser(run.context);
}

void parseMember(const ZipArchive &archive, const QByteArray &part, xmlSAXHandler &handler, SaxRun &run)
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
    handler.initialized = XML_SAX2_MAGIC;
    std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> context(
        xmlCreatePushParserCtxt(&handler, &run, nullptr, 0, nullptr), &xmlFreeParserCtxt);
    if (!context)
        throw std::bad_alloc();
    run.context = context.get();
    // No network, no entity expansion (the default): a workbook part needs neither.
    xmlCtxtUseOptions(run.context, XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
    bool stopped = false;
    BlankSqueezer blanks;
    try {
        archive.readMember(part, [&](QByteArrayView whole) {
            const QByteArrayView piece = blanks.squeeze(whole);
            if (xmlParseChunk(run.context, piece.data(), int(piece.size()), 0) != 0 || run.failure
                || run.context->disableSAX)
                throw ParserStopped{};
        });
    } catch (const ParserStopped &) {
        stopped = true;
    }
    if (!stopped)
        xmlParseChunk(run.context, nullptr, 0, 1);
    run.context = nullptr;
    if (run.failure)
        std::rethrow_exception(run.failure);
    // A parse that stopped on its own error, a resource limit included, is damage: what was read
    // up to there is never handed out as the whole part.
    const xmlError *error = xmlCtxtGetLastError(context.get());
    if (!context->wellFormed)
        archive.fail(QStringLiteral("部件 %1 已损坏 (%2)").arg(QString::fromUtf8(part), xmlDamageText(error ? error->line : 0)));
}

} // namespace zorvane::workbook
