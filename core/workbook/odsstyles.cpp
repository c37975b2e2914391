/*
 * Decides which OpenDocument cell styles show numbers as General, from SAX elements fed in as they
 * are parsed. startElement records each table-cell style's parent and data style, and follows a
 * number style by depth, counting its direct children and whether the latest is a plain number
 * element. endElement, when that number style closes, adds its name to the General set if it had
 * exactly one child and that child was plain. isGeneral walks a cell style's parent chain to the
 * first data style and looks it up in that set, so every style must be fed in before it is asked.
 */
#include "odsstyles.h"

#include "saxpart.h"

namespace zorvane::workbook {

namespace {

const char styleNs[] = "urn:oasis:names:tc:opendocument:xmlns:style:1.0";
const char numberNs[] = "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0";

bool isElement(const xmlChar *name, const xmlChar *uri, const char *expectedName, const char *expectedUri)
{
    return uri && isName(uri, expectedUri) && isName(name, expectedName);
}

QString textOf(QByteArrayView value)
{
    return QString::fromUtf8(attributeText(value));
}

} // namespace

void OdsGeneralStyles::startElement(const xmlChar *name, const xmlChar *uri, int count, const xmlChar **attributes)
{
    // Depth 1 is directly inside the number style: only those children are judged, while deeper
    // elements just raise the depth for endElement to unwind.
    if (m_numberStyleDepth > 0) {
        // A number style is General when it holds one lone number with no fixed decimals, grouping,
        // padding, texts or conditions, which is how the spreadsheets write General.
        if (m_numberStyleDepth++ == 1) {
            ++m_numberStyleChildren;
            // An absent min-integer-digits reads as 0 and passes; a value of 2 means zero padding
            // and fails.
            m_plainNumber = isElement(name, uri, "number", numberNs)
                            && !hasAttribute(count, attributes, "decimal-places", numberNs)
                            && attributeOf(count, attributes, "grouping", numberNs) != "true"
                            && textOf(attributeOf(count, attributes, "min-integer-digits", numberNs)).toInt() <= 1;
        }
        return;
    }
    const QString styleName = textOf(attributeOf(count, attributes, "name", styleNs));
    if (isElement(name, uri, "style", styleNs) && attributeOf(count, attributes, "family", styleNs) == "table-cell") {
        m_cellStyles.insert(styleName, {textOf(attributeOf(count, attributes, "parent-style-name", styleNs)),
                                        textOf(attributeOf(count, attributes, "data-style-name", styleNs))});
    } else if (isElement(name, uri, "number-style", numberNs)) {
        m_numberStyle = styleName;
        m_numberStyleDepth = 1;
        m_numberStyleChildren = 0;
        m_plainNumber = false;
    }
}

void OdsGeneralStyles::endElement(const xmlChar *, const xmlChar *)
{
    if (m_numberStyleDepth == 0 || --m_numberStyleDepth > 0)
        return;
    // A number element followed by a text element makes two children, so that style is not
    // General.
    if (m_numberStyleChildren == 1 && m_plainNumber)
        m_generalNumberStyles.insert(m_numberStyle);
}

bool OdsGeneralStyles::isGeneral(const QString &cellStyle) const
{
    QString name = cellStyle.isEmpty() ? QStringLiteral("Default") : cellStyle;
    // Bounded, since a damaged file can make the parents a loop.
    for (int depth = 0; depth < 16; ++depth) {
        const auto style = m_cellStyles.constFind(name);
        // An unknown style, or a chain with no data style, counts as General.
        if (style == m_cellStyles.constEnd())
            return true;
        if (!style->dataStyle.isEmpty())
            return m_generalNumberStyles.contains(style->dataStyle);
        if (style->parent.isEmpty())
            return true;
        name = style->parent;
    }
    return true;
}

} // namespace zorvane::workbook
