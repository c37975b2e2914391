#include "numberformat.h"

#include "formatcode.h"

namespace zorvane::workbook {

namespace {

using namespace formatcode;

// The section a text cell is shown through: the fourth one, else a last section holding @.
const Section *textSectionOf(const Format &format)
{
    if (format.sections.size() >= 4)
        return &format.sections[3];
    const Section &last = format.sections.back();
    return isTextSection(last) && last.kind == SectionKind::LiteralOnly ? &last : nullptr;
}

} // namespace

QString formatText(const QString &text, const QString &formatCode)
{
    // Most text cells carry General or @ alone: nothing to parse.
    if (formatCode.isEmpty() || formatCode == u"@" || formatCode.compare(u"General", Qt::CaseInsensitive) == 0)
        return text;
    const auto format = cachedFormat(formatCode);
    const Section *section = textSectionOf(*format);
    if (!section)
        return text;
    QString out;
    for (const Token &t : section->tokens)
        out += t.kind == TokenKind::TextHolder ? text : t.text;
    return out;
}

} // namespace zorvane::workbook
