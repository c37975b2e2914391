// Web pages saved as "Excel" files: what web systems (laboratory information systems among them)
// export under the name .xls is often an HTML page of tables. Each <table> becomes a sheet.
#include "readers.h"

#include "sheetbuilder.h"

#include <libxml/HTMLparser.h>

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
        // Only the blanks HTML collapses; a no-break space (&nbsp;) is kept as it is shown.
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
        line = collapsed;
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

int spanOf(const xmlNode *cell)
{
    xmlChar *value = xmlGetProp(cell, reinterpret_cast<const xmlChar *>("colspan"));
    if (!value)
        return 1;
    bool ok = false;
    const int span = QByteArray(reinterpret_cast<const char *>(value)).trimmed().toInt(&ok);
    xmlFree(value);
    return ok ? qBound(1, span, 1000) : 1; // browsers cap colspan at 1000 too
}

Sheet sheetOfTable(const xmlNode *table, const QString &path)
{
    SheetBuilder builder([&path](const QString &problem) {
        throw WorkbookError(QStringLiteral("%1 中的表格无法读取: %2").arg(path, problem));
    });
    qint64 row = 0;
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
                builder.setCell(row, column, shownText(cell));
                column += spanOf(cell);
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
