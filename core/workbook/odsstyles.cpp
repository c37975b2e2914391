#include "odsstyles.h"

#include <QXmlStreamReader>

namespace zorvane::workbook {

namespace {

const QString styleNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:style:1.0");
const QString numberNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0");

// At a number:number-style: true when it is a lone number with no fixed decimals, grouping,
// padding, texts or conditions, which is how the spreadsheets write General.
bool readIsGeneral(QXmlStreamReader &xml)
{
    int children = 0;
    bool plainNumber = false;
    while (xml.readNextStartElement()) {
        ++children;
        const QXmlStreamAttributes attributes = xml.attributes();
        plainNumber = xml.name() == u"number" && !attributes.hasAttribute(numberNs, QStringLiteral("decimal-places"))
                      && attributes.value(numberNs, QLatin1String("grouping")) != u"true"
                      && attributes.value(numberNs, QLatin1String("min-integer-digits")).toInt() <= 1;
        xml.skipCurrentElement();
    }
    return children == 1 && plainNumber;
}

} // namespace

void OdsGeneralStyles::addDeclaration(QXmlStreamReader &xml)
{
    const QXmlStreamAttributes attributes = xml.attributes();
    const QString name = attributes.value(styleNs, QLatin1String("name")).toString();
    if (xml.name() == u"style" && xml.namespaceUri() == styleNs
        && attributes.value(styleNs, QLatin1String("family")) == u"table-cell") {
        m_cellStyles.insert(name, {attributes.value(styleNs, QLatin1String("parent-style-name")).toString(),
                                   attributes.value(styleNs, QLatin1String("data-style-name")).toString()});
    } else if (xml.name() == u"number-style" && xml.namespaceUri() == numberNs) {
        if (readIsGeneral(xml))
            m_generalNumberStyles.insert(name);
    }
}

bool OdsGeneralStyles::isGeneral(const QString &cellStyle) const
{
    QString name = cellStyle.isEmpty() ? QStringLiteral("Default") : cellStyle;
    // Bounded, since a damaged file can make the parents a loop.
    for (int depth = 0; depth < 16; ++depth) {
        const auto style = m_cellStyles.constFind(name);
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
