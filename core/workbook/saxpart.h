#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <libxml/parser.h>

#include <cstring>
#include <exception>

// The large parts of ZIP workbooks (an .xlsx's worksheets and shared strings, an .ods's content)
// are parsed by libxml2's SAX parser as they are inflated: it reads them several times faster than
// QXmlStreamReader, and no part is ever held whole, however far it inflates.
namespace zorvane::workbook {

class ZipArchive;

// The state of one parse; a reader's own state derives from it. The callbacks must not let an
// exception pass through libxml2's C frames: they run their work through guarded(), which keeps
// the exception here and stops the parser, and the parse throws it when libxml2 returns.
struct SaxRun {
    xmlParserCtxtPtr context = nullptr;
    std::exception_ptr failure;
};

// Parses the member part of archive with handler's callbacks, which are given run as their state.
// Throws the callbacks' exception, or WorkbookError when the part is missing or damaged.
void parseMember(const ZipArchive &archive, const QByteArray &part, xmlSAXHandler &handler, SaxRun &run);

// Stops the parse from a callback; the parse then ends without an error of its own.
void stopParse(SaxRun &run);

template<typename Work>
void guarded(void *state, Work work)
{
    SaxRun *run = static_cast<SaxRun *>(state);
    if (run->failure)
        return;
    try {
        work();
    } catch (...) {
        run->failure = std::current_exception();
        xmlStopParser(run->context);
    }
}

inline bool isName(const xmlChar *name, const char *expected)
{
    return std::strcmp(reinterpret_cast<const char *>(name), expected) == 0;
}

// The value of the attribute called name in namespace uri (null: none), from libxml2's attribute
// array of (local name, prefix, URI, value, value end) entries; empty when there is none.
inline QByteArrayView attributeOf(int count, const xmlChar **attributes, const char *name, const char *uri = nullptr)
{
    for (int i = 0; i < count; ++i) {
        const xmlChar **attribute = attributes + 5 * i;
        const bool sameUri = uri ? attribute[2] && isName(attribute[2], uri) : !attribute[2];
        if (sameUri && isName(attribute[0], name))
            return QByteArrayView(attribute[3], attribute[4] - attribute[3]);
    }
    return {};
}

// An attribute's value as text. Without a tree to expand them later, libxml2 hands every '&' of a
// value on as "&#38;": the only form that needs undoing.
inline QByteArray attributeText(QByteArrayView value)
{
    QByteArray text = value.toByteArray();
    if (value.contains('&'))
        text.replace("&#38;", "&");
    return text;
}

// Whether the attribute is there, even empty.
inline bool hasAttribute(int count, const xmlChar **attributes, const char *name, const char *uri)
{
    for (int i = 0; i < count; ++i) {
        const xmlChar **attribute = attributes + 5 * i;
        if (attribute[2] && isName(attribute[2], uri) && isName(attribute[0], name))
            return true;
    }
    return false;
}

} // namespace zorvane::workbook
