// Office Open XML workbooks (.xlsx, .xlsm): the parts are found through their relationships, as
// the format asks, rather than by the names Excel happens to give them.
#include "numberformat.h"
#include "xlsxsheet.h"
#include "ziparchive.h"

#include <QHash>
#include <QXmlStreamReader>

#include <optional>

namespace zorvane::workbook {

namespace {

struct Relationship {
    QString type;
    QByteArray target; // the part's path in the archive
};

// "xl/_rels/workbook.xml.rels" for "xl/workbook.xml".
QByteArray relationshipsPartOf(const QByteArray &part)
{
    // When part has no slash, lastIndexOf gives -1, so left(0) is empty and mid(0) is the whole
    // name: "workbook.xml" gives "_rels/workbook.xml.rels", and the empty part name gives
    // "_rels/.rels".
    const qsizetype slash = part.lastIndexOf('/');
    return part.left(slash + 1) + "_rels/" + part.mid(slash + 1) + ".rels";
}

// A target relative to the folder of the part that names it, or absolute from the archive's root.
QByteArray resolveTarget(const QByteArray &sourcePart, const QByteArray &target)
{
    // A relative target starts from the source part's folder. "xl/workbook.xml" with
    // "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml", and with "../media/a.png" it gives
    // "media/a.png". For the empty part name the split yields one empty segment, which removeLast
    // drops.
    QByteArrayList path;
    if (!target.startsWith('/')) {
        path = sourcePart.split('/');
        path.removeLast();
    }
    // Empty segments and "." are skipped, so a leading "/" or a doubled slash adds nothing. A ".."
    // that would climb above the root is ignored. Each segment is percent-decoded so that "%20"
    // matches a member name with a space.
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
    // A later relationship with the same Id replaces the earlier one in the hash.
    QHash<QString, Relationship> relationships;
    const QByteArray relsPart = relationshipsPartOf(part);
    if (!archive.hasMember(relsPart))
        return relationships;
    QXmlStreamReader xml(archive.member(relsPart));
    // atEnd also turns true when the reader stops on a parse error, so the reader is handed to
    // checkXml once the loop ends.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"Relationship")
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        // External targets name no member of the archive, so they are left out.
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
    // Only the type's last path segment is compared, and the leading '/' keeps "styles" from
    // matching a longer name that merely ends in it.
    return relationship.type.endsWith(u'/' + kind.toString());
}

// The constructor reads only the workbook part. Shared strings and styles are read on the first
// readSheet call and kept for every later sheet.
class XlsxWorkbook : public WorkbookReader
{
public:
    explicit XlsxWorkbook(std::unique_ptr<ZipArchive> archive);

    QStringList sheetNames() const override;
    Sheet readSheet(int index) override;

protected:
    void follow(const ReadProgress *progress) override { m_archive->follow(progress); }

private:
    struct SheetEntry {
        QString name;
        QByteArray part;
    };

    QByteArray workbookPart() const;
    void readWorkbook(const QByteArray &part);
    void loadStyles();

    std::unique_ptr<ZipArchive> m_archive;
    // In the order of the <sheet> elements that were kept; readSheet's index counts into this
    // list.
    std::vector<SheetEntry> m_sheets;
    // Empty when the workbook part has no such relationship.
    QByteArray m_sharedStringsPart;
    QByteArray m_stylesPart;
    bool m_date1904 = false;
    // The writer asks the spreadsheet to compute every formula when it opens the file (what
    // libxlsxwriter does, storing 0 as each result it was not given).
    bool m_resultsRecomputedOnOpen = false;
    // Unset until the first readSheet. An empty list then means the workbook has no shared strings
    // part.
    std::optional<QStringList> m_sharedStrings;
    // Indexed by the cell's style number, the s attribute of <c>.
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
    // The workbook part of a binary workbook ends in .bin. Its cells are not XML, so it is
    // rejected with a request to save it again in another format.
    if (part.endsWith(".bin"))
        m_archive->fail(QStringLiteral("这是 Excel 二进制工作簿 (.xlsb), 请在 Excel 中另存为 .xlsx 或 .xls"));
    // The relationships are read before the workbook XML so that each <sheet>'s r:id can be
    // resolved while scanning.
    const QHash<QString, Relationship> relationships = readRelationships(*m_archive, part);
    for (const Relationship &relationship : relationships) {
        if (hasType(relationship, u"sharedStrings"))
            m_sharedStringsPart = relationship.target;
        else if (hasType(relationship, u"styles"))
            m_stylesPart = relationship.target;
    }
    QXmlStreamReader xml(m_archive->member(part));
    // The root must be <workbook>. Another Office document reaches here with a different root,
    // since its officeDocument part is not a workbook.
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
            // Both xsd:boolean spellings count as true. An absent attribute, or any other value,
            // gives false.
            m_date1904 = date1904 == u"1" || date1904 == u"true";
        } else if (xml.name() == u"calcPr") {
            const QStringView recompute = attributes.value(QLatin1String("fullCalcOnLoad"));
            m_resultsRecomputedOnOpen = recompute == u"1" || recompute == u"true";
        } else if (xml.name() == u"sheet") {
            // The relationship id is any attribute named id that carries a namespace, so the
            // prefix bound to it does not matter. A plain, unqualified id is not taken.
            const auto id = std::find_if(attributes.begin(), attributes.end(), [](const QXmlStreamAttribute &a) {
                return a.name() == u"id" && !a.namespaceUri().isEmpty();
            });
            const auto relationship = relationships.find(id == attributes.end() ? QString() : id->value().toString());
            // Sheets whose relationship is missing or is not a worksheet are dropped, so indexes
            // count worksheets only.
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

void XlsxWorkbook::loadStyles()
{
    // The optional is set first, so a workbook without a styles part still counts as loaded. Each
    // style then falls back to General.
    m_cellFormats.emplace();
    if (m_stylesPart.isEmpty())
        return;
    QHash<int, QString> customFormats;
    QList<int> formatIds;
    QXmlStreamReader xml(m_archive->member(m_stylesPart));
    // The <styleSheet> root is entered rather than skipped so that its children are visited. Any
    // other top-level element is skipped whole.
    while (xml.readNextStartElement()) {
        if (xml.name() == u"styleSheet")
            continue;
        if (xml.name() == u"numFmts") {
            while (xml.readNextStartElement()) {
                const QXmlStreamAttributes attributes = xml.attributes();
                // A missing or non-numeric numFmtId reads as 0.
                customFormats.insert(attributes.value(QLatin1String("numFmtId")).toInt(), attributes.value(QLatin1String("formatCode")).toString());
                xml.skipCurrentElement();
            }
        } else if (xml.name() == u"cellXfs") {
            while (xml.readNextStartElement()) {
                // There is one entry per <xf>, in document order, so its position is the cell's
                // style number.
                formatIds.append(xml.attributes().value(QLatin1String("numFmtId")).toInt());
                xml.skipCurrentElement();
            }
        } else {
            xml.skipCurrentElement();
        }
    }
    m_archive->checkXml(xml, m_stylesPart);
    // Ids are resolved only after the whole part is read, so the order of <numFmts> and <cellXfs>
    // does not matter. A custom format with a built-in id overrides the built-in code.
    for (const int id : formatIds)
        m_cellFormats->append(customFormats.contains(id) ? customFormats.value(id) : builtinFormatCode(id));
}

Sheet XlsxWorkbook::readSheet(int index)
{
    if (index < 0 || size_t(index) >= m_sheets.size())
        m_archive->fail(QStringLiteral("没有第 %1 个工作表").arg(index + 1));
    // Both are loaded once per workbook, on the first sheet read, and reused for every other
    // sheet.
    if (!m_sharedStrings)
        m_sharedStrings = m_sharedStringsPart.isEmpty() ? QStringList() : parseSharedStrings(*m_archive, m_sharedStringsPart);
    if (!m_cellFormats)
        loadStyles();
    return parseWorksheet(*m_archive, m_sheets[size_t(index)].part, {*m_sharedStrings, *m_cellFormats, m_date1904, m_resultsRecomputedOnOpen});
}

} // namespace

std::unique_ptr<WorkbookReader> openXlsxWorkbook(std::unique_ptr<ZipArchive> archive)
{
    return std::make_unique<XlsxWorkbook>(std::move(archive));
}

} // namespace zorvane::workbook
