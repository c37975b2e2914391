// Web pages saved as "Excel" files: what web systems (laboratory information systems among them)
// export under the name .xls is often an HTML page of tables. Each <table> becomes a sheet.
#include "readers.h"

#include "sheetbuilder.h"

#include <libxml/HTMLparser.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>

namespace zorvane::workbook {

namespace {

bool isElement(const xmlNode *node, const char *name)
{
    return node->type == XML_ELEMENT_NODE && xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar *>(name)) == 0;
}

// The next node of a walk through the tree in document order, not entering below node when skip
// is set; nullptr after the last node below root. A walk, not a recursion: a page may nest deeply.
const xmlNode *nextNode(const xmlNode *node, const xmlNode *root, bool skipChildren = false)
{
    if (!skipChildren && node->children)
        return node->children;
    for (; node && node != root; node = node->parent) {
        if (node->next)
            return node->next;
    }
    return nullptr;
}

// The tables of the page in document order, an inner table after the one that holds it.
std::vector<const xmlNode *> tablesOf(const xmlNode *root)
{
    std::vector<const xmlNode *> tables;
    for (const xmlNode *node = root; node; node = nextNode(node, root)) {
        if (isElement(node, "table"))
            tables.push_back(node);
    }
    return tables;
}

// text without the blanks (U+0020) at its ends.
QString withoutEndBlanks(const QString &text)
{
    qsizetype first = 0, end = text.size();
    while (first < end && text[first] == u' ')
        ++first;
    while (end > first && text[end - 1] == u' ')
        --end;
    return text.sliced(first, end - first);
}

// The text a browser shows for a cell: runs of white space as one blank, <br> as a line break,
// blanks at the ends of lines dropped; scripts and styles show nothing.
QString shownText(const xmlNode *cell)
{
    QString text;
    for (const xmlNode *node = cell->children; node;) {
        bool skip = false;
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            // A line break in the source is white space; only <br> breaks the shown line.
            text += QString::fromUtf8(reinterpret_cast<const char *>(node->content)).replace(u'\n', u' ');
        } else if (isElement(node, "br")) {
            text += u'\n';
        } else if (isElement(node, "script") || isElement(node, "style")) {
            skip = true;
        } else if (isElement(node, "p") || isElement(node, "div")) {
            if (!text.isEmpty() && !text.endsWith(u'\n'))
                text += u'\n';
        }
        node = nextNode(node, cell, skip);
    }
    QStringList lines = text.split(u'\n');
    for (QString &line : lines) {
        // Only the blanks HTML collapses; a no-break space (&nbsp;) is kept, as an ordinary blank
        // that is not collapsed, and blanks at the line's ends go, as a spreadsheet shows them.
        QString collapsed;
        bool blank = false;
        for (const QChar c : line) {
            if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\f') {
                blank = true;
                continue;
            }
            if (blank && !collapsed.isEmpty())
                collapsed += u' ';
            blank = false;
            collapsed += c;
        }
        line = withoutEndBlanks(collapsed.replace(QChar(0x00A0), u' '));
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines.join(u'\n');
}

// The nearest table that holds node.
const xmlNode *tableOf(const xmlNode *node)
{
    for (node = node->parent; node; node = node->parent) {
        if (isElement(node, "table"))
            return node;
    }
    return nullptr;
}

// The cell's colspan or rowspan attribute as browsers read it, between 1 and limit (browsers cap
// colspan at 1000 and rowspan at 65534); rowspan="0" reaches to the table's end, as limit does.
int spanOf(const xmlNode *cell, const char *attribute, int limit)
{
    xmlChar *value = xmlGetProp(cell, reinterpret_cast<const xmlChar *>(attribute));
    if (!value)
        return 1;
    bool ok = false;
    const int span = QByteArray(reinterpret_cast<const char *>(value)).trimmed().toInt(&ok);
    xmlFree(value);
    if (!ok || span < 0)
        return 1;
    return span == 0 ? limit : std::min(span, limit);
}

// The columns that cells of rows above reach into with their rowspan: a row's cells go to the
// columns left free, as a browser and a spreadsheet place them.
class RowSpans
{
public:
    // The first column at or after column that no cell above covers in row.
    qint64 freeColumn(qint64 row, qint64 column) const
    {
        while (column < qint64(m_lastRowCovered.size()) && m_lastRowCovered[size_t(column)] >= row)
            ++column;
        return column;
    }

    // A cell at (row, column), spanning columns to the right and rows down (its own included).
    void cover(qint64 row, qint64 column, int columns, int rows)
    {
        if (rows <= 1)
            return;
        // Columns past the sheet's grid hold no cell: no need to remember them.
        const qint64 end = std::min<qint64>(column + columns, SheetBuilder::maxColumns);
        if (end > qint64(m_lastRowCovered.size()))
            m_lastRowCovered.resize(size_t(end), -1);
        for (qint64 c = column; c < end; ++c)
            m_lastRowCovered[size_t(c)] = std::max(m_lastRowCovered[size_t(c)], row + rows - 1);
    }

private:
    std::vector<qint64> m_lastRowCovered; // per column
};

Sheet sheetOfTable(const xmlNode *table, const QString &path)
{
    SheetBuilder builder([&path](const QString &problem) {
        throw WorkbookError(QStringLiteral("%1 中的表格无法读取: %2").arg(path, problem));
    });
    qint64 row = 0;
    RowSpans spans;
    for (const xmlNode *node = table->children; node;) {
        if (isElement(node, "table")) { // an inner table is a sheet of its own
            node = nextNode(node, table, true);
            continue;
        }
        if (isElement(node, "tr") && tableOf(node) == table) {
            qint64 column = 0;
            for (const xmlNode *cell = node->children; cell; cell = cell->next) {
                if (!isElement(cell, "td") && !isElement(cell, "th"))
                    continue;
                column = spans.freeColumn(row, column);
                builder.setCell(row, column, shownText(cell));
                const int columns = spanOf(cell, "colspan", 1000);
                spans.cover(row, column, columns, spanOf(cell, "rowspan", 65534));
                column += columns;
            }
            ++row;
            node = nextNode(node, table, true);
            continue;
        }
        node = nextNode(node, table);
    }
    return builder.finish();
}

// The caption of a table, if it has one, names its sheet.
QString captionOf(const xmlNode *table)
{
    for (const xmlNode *node = table->children; node; node = node->next) {
        if (isElement(node, "caption"))
            return shownText(node).simplified();
    }
    return {};
}

struct DocumentFree {
    void operator()(xmlDoc *document) const { xmlFreeDoc(document); }
};

class HtmlWorkbook : public WorkbookReader
{
public:
    HtmlWorkbook(QString path, std::unique_ptr<xmlDoc, DocumentFree> document, std::vector<const xmlNode *> tables)
        : m_path(std::move(path))
        , m_document(std::move(document))
        , m_tables(std::move(tables))
    {
        for (size_t i = 0; i < m_tables.size(); ++i) {
            const QString caption = captionOf(m_tables[i]);
            m_names.append(caption.isEmpty() || m_names.contains(caption) ? QStringLiteral("表格 %1").arg(i + 1)
                                                                         : caption);
        }
    }

    QStringList sheetNames() const override { return m_names; }

    Sheet readSheet(int index) override
    {
        if (index < 0 || size_t(index) >= m_tables.size())
            throw WorkbookError(QStringLiteral("表页 %1 不存在").arg(index + 1));
        return sheetOfTable(m_tables[size_t(index)], m_path);
    }

private:
    QString m_path;
    std::unique_ptr<xmlDoc, DocumentFree> m_document;
    std::vector<const xmlNode *> m_tables;
    QStringList m_names;
};

} // namespace

bool looksLikeMarkup(QStringView text)
{
    const QStringView start = text.trimmed();
    return start.startsWith(u'<')
           && (start.startsWith(u"<!DOCTYPE", Qt::CaseInsensitive) || start.startsWith(u"<html", Qt::CaseInsensitive)
               || start.startsWith(u"<?xml", Qt::CaseInsensitive) || start.startsWith(u"<table", Qt::CaseInsensitive)
               || start.startsWith(u"<!--") || start.startsWith(u"<head", Qt::CaseInsensitive)
               || start.startsWith(u"<meta", Qt::CaseInsensitive) || start.startsWith(u"<body", Qt::CaseInsensitive));
}

std::unique_ptr<WorkbookReader> openHtmlWorkbook(const QString &path, const QString &text)
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
    const QByteArray utf8 = text.toUtf8();
    // The text is decoded already (a charset the page names is not believed over its bytes); no
    // network, and a damaged page is read as a browser would show it.
    std::unique_ptr<xmlDoc, DocumentFree> document(
        htmlReadMemory(utf8.constData(), int(std::min<qsizetype>(utf8.size(), INT_MAX)), nullptr, "UTF-8",
                       HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING
                           | HTML_PARSE_IGNORE_ENC));
    const xmlNode *root = document ? xmlDocGetRootElement(document.get()) : nullptr;
    std::vector<const xmlNode *> tables = root ? tablesOf(root) : std::vector<const xmlNode *>();
    if (tables.empty())
        throw WorkbookError(QStringLiteral("文件 %1 是网页或 XML 文件, 其中没有表格, 不是可读的工作簿").arg(path));
    return std::make_unique<HtmlWorkbook>(path, std::move(document), std::move(tables));
}

} // namespace zorvane::workbook
