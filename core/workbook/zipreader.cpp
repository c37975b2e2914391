// A ZIP workbook is told apart by its parts: an Office Open XML package names its main part in
// _rels/.rels, an OpenDocument file carries content.xml and its mimetype.
#include "readers.h"
#include "ziparchive.h"

namespace zorvane::workbook {

namespace {

const QByteArray odsMimeType = "application/vnd.oasis.opendocument.spreadsheet";

void checkOpenDocument(const ZipArchive &archive)
{
    if (archive.hasMember("mimetype")) {
        const QByteArray mimeType = archive.member("mimetype").trimmed();
        if (!mimeType.startsWith(odsMimeType))
            archive.fail(QStringLiteral("这是 OpenDocument 文件, 但不是电子表格 (%1)").arg(QString::fromUtf8(mimeType)));
    }
    if (archive.hasMember("META-INF/manifest.xml") && archive.member("META-INF/manifest.xml").contains("encryption-data"))
        archive.fail(QStringLiteral("文件已加密, 请在电子表格程序中去掉密码后另存"));
}

} // namespace

std::unique_ptr<WorkbookReader> openZipWorkbook(const QString &path, const ReadProgress &progress)
{
    auto archive = std::make_unique<ZipArchive>(path);
    archive->follow(&progress); // for the opening only: progress lives no longer

    if (archive->hasMember("_rels/.rels") || archive->hasMember("xl/workbook.xml")) {
        ZipArchive &opened = *archive;
        auto reader = openXlsxWorkbook(std::move(archive));
        opened.follow(nullptr);
        return reader;
    }
    if (archive->hasMember("content.xml")) {
        checkOpenDocument(*archive);
        ZipArchive &opened = *archive;
        auto reader = openOdsWorkbook(std::move(archive));
        opened.follow(nullptr);
        return reader;
    }
    archive->fail(QStringLiteral("这个 ZIP 文件既不是 .xlsx 也不是 .ods 工作簿"));
}

} // namespace zorvane::workbook
