#pragma once

#include <QHash>
#include <QSet>
#include <QString>

class QXmlStreamReader;

namespace zorvane::workbook {

// Which cell styles of an OpenDocument spreadsheet show numbers in the General format. For those
// cells the shown text is made here from the value, as Excel shows it: LibreOffice writes its own
// General text into the file, which differs in places (1E+020 for 1E+20).
class OdsGeneralStyles
{
public:
    // Takes in the style declaration the reader stands at (a cell style or a number style; the
    // latter is read to its end), and ignores any other element.
    void addDeclaration(QXmlStreamReader &xml);

    // True when numbers in the named cell style (empty: the default style) show as General.
    bool isGeneral(const QString &cellStyle) const;

private:
    struct CellStyle {
        QString parent;
        QString dataStyle;
    };
    QHash<QString, CellStyle> m_cellStyles;
    QSet<QString> m_generalNumberStyles;
};

} // namespace zorvane::workbook
