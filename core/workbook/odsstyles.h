#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <libxml/parser.h>

namespace zorvane::workbook {

// Which cell styles of an OpenDocument spreadsheet show numbers in the General format. For those
// cells the shown text is made here from the value, as Excel shows it: LibreOffice writes its own
// General text into the file, which differs in places (1E+020 for 1E+20).
class OdsGeneralStyles
{
public:
    // Takes in the elements of a styles part, or of the content part before its tables, as libxml2's
    // SAX parser meets them (its local name, namespace URI and attribute array): the cell styles
    // and the number styles among them count, the rest is passed over.
    void startElement(const xmlChar *name, const xmlChar *uri, int count, const xmlChar **attributes);
    void endElement(const xmlChar *name, const xmlChar *uri);

    // True when numbers in the named cell style (empty: the default style) show as General.
    bool isGeneral(const QString &cellStyle) const;

private:
    struct CellStyle {
        QString parent;
        QString dataStyle;
    };
    QHash<QString, CellStyle> m_cellStyles;
    QSet<QString> m_generalNumberStyles;
    // The number style being read: its name, how deep the parser is inside it (0: outside), its
    // children, and whether the last of them is a plain number.
    QString m_numberStyle;
    int m_numberStyleDepth = 0;
    int m_numberStyleChildren = 0;
    bool m_plainNumber = false;
};

} // namespace zorvane::workbook
