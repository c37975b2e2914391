#include "saxpart.h"

#include "libraryerror.h"
#include "ziparchive.h"

#include <memory>
#include <mutex>

namespace zorvane::workbook {

namespace {

// Ends the reading of a part once the parser has stopped.
struct ParserStopped {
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
    try {
        archive.readMember(part, [&](QByteArrayView piece) {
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
