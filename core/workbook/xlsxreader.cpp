// Office Open XML workbooks (.xlsx, .xlsm): the parts are found through their relationships, as
// the format asks, rather than by the names Excel happens to give them.
#include "numberformat.h"
#include "sheetbuilder.h"
#include "ziparchive.h"

#include <QDateTime>
#include <QHash>
#include <QXmlStreamReader>

#include <optional>

namespace zorvane::workbook {

namespace {

// The format's own limits; a reference beyond them is damage.
constexpr qint64 maxRows = 1048576;
constexpr qint64 maxColumns = 16384;

struct Relationship {
    QString type;
    QByteArray target; // the part's path in the archive
};

// "xl/_rels/workbook.xml.rels" for "xl/workbook.xml".
QByteArray relationshipsPartOf(const QByteArray &part)
{
    const qsizetype slash = part.lastIndexOf('/');
    return part.left(slash + 1) + "_rels/" + part.mid(slash + 1) + ".rels";
}

// A target relative to the folder of the part that names it, or absolute from the archive's root.
QByteArray resolveTarget(const QByteArray &sourcePart, const QByteArray &target)
{
    QByteArrayList path;
    if (!target.startsWith('/')) {
        path = sourcePart.split('/');
        path.removeLast();
    }
    for (const QByteArray &segment : target.split('/')) {
        if (segment == "..") {
            if (!path.isEmpty())
                path.removeLast();
        } else if (!segment.isEmpty() && segment != ".") {
            path.append(QByteArray::fromPercentEncoding(segment));
        }
    }
    return path.join('/');
}

// The relationships of part by id; none when the part has no relationships.
QHash<QString, Relationship> readRelationships(const ZipArchive &archive, const QByteArray &part)
{
    QHash<QString, Relationship> relationships;
    const QByteArray relsPart = relationshipsPartOf(part);
    if (!archive.hasMember(relsPart))
        return relationships;
    QXmlStreamReader xml(archive.member(relsPart));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"Relationship")
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (attributes.value(QLatin1String("TargetMode")) == u"External")
            continue;
        relationships.insert(attributes.value(QLatin1String("Id")).toString(),
                             {attributes.value(QLatin1String("Type")).toString(),
                              resolveTarget(part, attributes.value(QLatin1String("Target")).toUtf8())});
    }
    archive.checkXml(xml, relsPart);
    return relationships;
}

bool hasType(const Relationship &relationship, QStringView kind)
{
    return relationship.type.endsWith(u'/' + kind.toString());
}

// Characters XML cannot carry are written as _xHHHH_ (and a literal "_x" as _x005F_x).
QString decodeEscapes(QString text)
{
    if (!text.contains(u"_x"))
        return text;
    QString decoded;
    decoded.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        bool ok = false;
        const ushort code = i + 7 <= text.size() && text[i] == u'_' && text[i + 1] == u'x' && text[i + 6] == u'_'
                                ? QStringView(text).mid(i + 2, 4).toUShort(&ok, 16)
                                : 0;
        if (ok) {
            decoded.append(QChar(code));
            i += 6;
        } else {
            decoded.append(text[i]);
        }
    }
    return decoded;
}

// At an <si> or <is>: the text of its runs joined, without the phonetic guide runs (<rPh>).
QString readRichText(QXmlStreamReader &xml)
{
    QString text;
    while (xml.readNextStartElement()) {
        if (xml.name() == u"t") {
            text += xml.readElementText();
        } else if (xml.name() == u"r") {
            while (xml.readNextStartElement()) {
                if (xml.name() == u"t")
                    text += xml.readElementText();
                else
                    xml.skipCurrentElement();
            }
        } else {
            xml.skipCurrentElement();
        }
    }
    return decodeEscapes(std::move(text));
}

// Column and row, zero-based, of a reference such as "C7"; false when it is not one. A reference
// without its row gives row -1.
bool parseCellReference(QStringView reference, qint64 &column, qint64 &row)
{
    column = 0;
    qsizetype i = 0;
    for (; i < reference.size() && i < 4; ++i) {
        const char16_t c = reference[i].toUpper().unicode();
        if (c < u'A' || c > u'Z')
            break;
        column = column * 26 + (c - u'A' + 1);
    }
    if (i == 0 || column > maxColumns)
        return false;
    --column;
    row = -1;
    if (i == reference.size())
        return true;
    bool ok = false;
    row = reference.mid(i).toLongLong(&ok) - 1;
    return ok && row >= 0 && row < maxRows && reference[i].isDigit();
}

// Days since the epoch of the workbook's date system, as Excel counts them, for an ISO 8601 cell.
std::optional<double> serialOfIsoDate(const QString &text, bool date1904)
{
    QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!moment.isValid())
        moment = QDate::fromString(text, Qt::ISODate).startOfDay(Qt::UTC);
    if (!moment.isValid())
        return std::nullopt;
    const QDate epoch = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    return double(epoch.daysTo(moment.date())) + moment.time().msecsSinceStartOfDay() / 86400000.0;
}

class XlsxWorkbook : public WorkbookReader
{
public:
    explicit XlsxWorkbook(std::unique_ptr<ZipArchive> archive);

    QStringList sheetNames() const override;
    Sheet readSheet(int index) override;

private:
    struct SheetEntry {
        QString name;
        QByteArray part;
    };
    struct CellParts {
        QStringView type;
        QStringView style;
        QString value;
        QString inlineText;
    };

    QByteArray workbookPart() const;
    void readWorkbook(const QByteArray &part);
    void loadSharedStrings();
    void loadStyles();
    void readRow(QXmlStreamReader &xml, qint64 row, SheetBuilder &builder);
    CellParts readCellParts(QXmlStreamReader &xml, const QXmlStreamAttributes &attributes);
    QString cellText(const CellParts &cell);
    QString numberText(double value, QStringView style);

    std::unique_ptr<ZipArchive> m_archive;
    std::vector<SheetEntry> m_sheets;
    QByteArray m_sharedStringsPart;
    QByteArray m_stylesPart;
    bool m_date1904 = false;
    std::optional<QStringList> m_sharedStrings;
    std::optional<QStringList> m_cellFormats; // the number format code of each cell style
};

XlsxWorkbook::XlsxWorkbook(std::unique_ptr<ZipArchive> archive)
    : m_archive(std::move(archive))
{
    readWorkbook(workbookPart());
}

QByteArray XlsxWorkbook::workbookPart() const
{
    // The package's own relationships (_rels/.rels) belong to the empty part name.
    for (const Relationship &relationship : readRelationships(*m_archive, QByteArray()))
        if (hasType(relationship, u"officeDocument"))
            return relationship.target;
    return "xl/workbook.xml";
}

void XlsxWorkbook::readWorkbook(const QByteArray &part)
{
    const QHash<QString, Relationship> relationships = readRelationships(*m_archive, part);
    for (const Relationship &relationship : relationships) {
        if (hasType(relationship, u"sharedStrings"))
            m_sharedStringsPart = relationship.target;
        else if (hasType(relationship, u"styles"))
            m_stylesPart = relationship.target;
    }
    QXmlStreamReader xml(m_archive->member(part));
    if (!xml.readNextStartElement() || xml.name() != u"workbook") {
        m_archive->checkXml(xml, part);
        m_archive->fail(QStringLiteral("不是 Excel 工作簿, 而是另一种 Office 文档"));
    }
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (xml.name() == u"workbookPr") {
            const QStringView date1904 = attributes.value(QLatin1String("date1904"));
            m_date1904 = date1904 == u"1" || date1904 == u"true";
        } else if (xml.name() == u"sheet") {
            const auto id = std::find_if(attributes.begin(), attributes.end(), [](const QXmlStreamAttribute &a) {
                return a.name() == u"id" && !a.namespaceUri().isEmpty();
            });
            const auto relationship = relationships.find(id == attributes.end() ? QString() : id->value().toString());
            if (relationship != relationships.end() && hasType(*relationship, u"worksheet"))
                m_sheets.push_back({attributes.value(QLatin1String("name")).toString(), relationship->target});
        }
    }
    m_archive->checkXml(xml, part);
}

QStringList XlsxWorkbook::sheetNames() const
{
    QStringList names;
    for (const SheetEntry &sheet : m_sheets)
        names.append(sheet.name);
    return names;
}

void XlsxWorkbook::loadSharedStrings()
{
    m_sharedStrings.emplace();
    if (m_sharedStringsPart.isEmpty())
        return;
    QXmlStreamReader xml(m_archive->member(m_sharedStringsPart));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"si")
            m_sharedStrings->append(readRichText(xml));
        else if (xml.name() == u"sst")
            m_sharedStrings->reserve(qMin(xml.attributes().value(QLatin1String("uniqueCount")).toInt(), 1 << 20));
    }
    m_archive->checkXml(xml, m_sharedStringsPart);
}

void XlsxWorkbook::loadStyles()
{
    m_cellFormats.emplace();
    if (m_stylesPart.isEmpty())
        return;
    QHash<int, QString> customFormats;
    QList<int> formatIds;
    QXmlStreamReader xml(m_archive->member(m_stylesPart));
    while (xml.readNextStartElement()) {
        if (xml.name() == u"styleSheet")
            continue;
        if (xml.name() == u"numFmts") {
            while (xml.readNextStartElement()) {
                const QXmlStreamAttributes attributes = xml.attributes();
                customFormats.insert(attributes.value(QLatin1String("numFmtId")).toInt(), attributes.value(QLatin1String("formatCode")).toString());
                xml.skipCurrentElement();
            }
        } else if (xml.name() == u"cellXfs") {
            while (xml.readNextStartElement()) {
                formatIds.append(xml.attributes().value(QLatin1String("numFmtId")).toInt());
                xml.skipCurrentElement();
            }
        } else {
            xml.skipCurrentElement();
        }
    }
    m_archive->checkXml(xml, m_stylesPart);
    for (const int id : formatIds)
        m_cellFormats->append(customFormats.contains(id) ? customFormats.value(id) : builtinFormatCode(id));
}

Sheet XlsxWorkbook::readSheet(int index)
{
    if (index < 0 || size_t(index) >= m_sheets.size())
        m_archive->fail(QStringLiteral("没有第 %1 个工作表").arg(index + 1));
    if (!m_sharedStrings)
        loadSharedStrings();
    if (!m_cellFormats)
        loadStyles();
    const QByteArray part = m_sheets[size_t(index)].part;
    QXmlStreamReader xml(m_archive->member(part));
    SheetBuilder builder([this](const QString &problem) { m_archive->fail(problem); });
    qint64 row = -1;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"row")
            continue;
        bool numbered = false;
        const qint64 number = xml.attributes().value(QLatin1String("r")).toLongLong(&numbered);
        if (numbered && (number < 1 || number > maxRows))
            m_archive->fail(QStringLiteral("%1 中的行号 %2 无效").arg(QString::fromUtf8(part)).arg(number));
        row = numbered ? number - 1 : row + 1;
        readRow(xml, row, builder);
    }
    m_archive->checkXml(xml, part);
    return builder.finish();
}

// At a <row>: its cells, each placed by its reference or else after the cell before it.
void XlsxWorkbook::readRow(QXmlStreamReader &xml, qint64 row, SheetBuilder &builder)
{
    qint64 column = -1;
    while (xml.readNextStartElement()) {
        if (xml.name() != u"c") {
            xml.skipCurrentElement();
            continue;
        }
        const QXmlStreamAttributes attributes = xml.attributes();
        const QStringView reference = attributes.value(QLatin1String("r"));
        qint64 referencedRow = 0;
        if (reference.isEmpty())
            ++column;
        else if (!parseCellReference(reference, column, referencedRow))
            m_archive->fail(QStringLiteral("单元格引用 %1 无效").arg(reference.toString()));
        if (column >= maxColumns)
            m_archive->fail(QStringLiteral("第 %1 行的单元格超出 %2 列").arg(row + 1).arg(maxColumns));
        builder.setCell(row, column, cellText(readCellParts(xml, attributes)));
    }
}

XlsxWorkbook::CellParts XlsxWorkbook::readCellParts(QXmlStreamReader &xml, const QXmlStreamAttributes &attributes)
{
    CellParts cell{attributes.value(QLatin1String("t")), attributes.value(QLatin1String("s")), {}, {}};
    while (xml.readNextStartElement()) {
        if (xml.name() == u"v")
            cell.value = xml.readElementText();
        else if (xml.name() == u"is")
            cell.inlineText = readRichText(xml);
        else
            xml.skipCurrentElement(); // the formula; its stored result is in <v>
    }
    return cell;
}

QString XlsxWorkbook::cellText(const CellParts &cell)
{
    const QStringView type = cell.type;
    if (type == u"inlineStr")
        return cell.inlineText.isEmpty() ? decodeEscapes(cell.value) : cell.inlineText;
    if (cell.value.isEmpty())
        return {};
    if (type == u"s") {
        bool ok = false;
        const qsizetype index = cell.value.toLongLong(&ok);
        if (!ok || index < 0 || index >= m_sharedStrings->size())
            m_archive->fail(QStringLiteral("共享字符串编号 %1 无效").arg(cell.value));
        return m_sharedStrings->at(index);
    }
    if (type == u"str" || type == u"e")
        return decodeEscapes(cell.value);
    if (type == u"b")
        return cell.value == u"0" || cell.value == u"false" ? QStringLiteral("FALSE") : QStringLiteral("TRUE");
    if (type == u"d") {
        const std::optional<double> serial = serialOfIsoDate(cell.value, m_date1904);
        return serial ? numberText(*serial, cell.style) : cell.value;
    }
    bool ok = false;
    const double value = cell.value.toDouble(&ok);
    return ok ? numberText(value, cell.style) : cell.value;
}

QString XlsxWorkbook::numberText(double value, QStringView style)
{
    static const QString general = QStringLiteral("General");
    bool ok = false;
    const qsizetype index = style.toLongLong(&ok);
    const QString &code = ok && index >= 0 && index < m_cellFormats->size() ? m_cellFormats->at(index) : general;
    return formatNumber(value, code, m_date1904);
}

} // namespace

std::unique_ptr<WorkbookReader> openXlsxWorkbook(std::unique_ptr<ZipArchive> archive)
{
    return std::make_unique<XlsxWorkbook>(std::move(archive));
}

} // namespace zorvane::workbook
