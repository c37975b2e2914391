#include "ziptestutil.h"

#include <gsf/gsf-outfile-zip.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-output.h>
#include <gsf/gsf-utils.h>

#include <QTest>

namespace zorvane::test {

void writeZip(const QByteArray &path, const QList<ZipMember> &members)
{
    gsf_init();
    GsfOutput *file = gsf_output_stdio_new(path.constData(), nullptr);
    QVERIFY2(file, path.constData());
    GsfOutfile *zip = gsf_outfile_zip_new(file, nullptr);
    QVERIFY(zip);
    for (const auto &[name, content] : members) {
        GsfOutput *child = gsf_outfile_new_child_full(zip, name.constData(), FALSE, "compression-level",
                                                      GSF_ZIP_DEFLATED, nullptr);
        QVERIFY(child);
        QVERIFY(gsf_output_write(child, size_t(content.size()), reinterpret_cast<const guint8 *>(content.constData())));
        QVERIFY(gsf_output_close(child));
        g_object_unref(child);
    }
    QVERIFY(gsf_output_close(GSF_OUTPUT(zip)));
    g_object_unref(zip);
    g_object_unref(file);
}

QList<ZipMember> xlsxMembers(const QByteArray &sheetData, const QByteArray &sharedStrings, const QByteArray &styles,
                             const QByteArray &workbookProperties)
{
    const QByteArray relsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
    const QByteArray typeBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const QByteArray mainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    QList<ZipMember> members;
    members.append(ZipMember{"[Content_Types].xml", "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"});
    members.append(ZipMember{"_rels/.rels", "<Relationships xmlns=\"" + relsNs + "\"><Relationship Id=\"rId1\" Type=\"" + typeBase
                                       + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"});
    members.append(ZipMember{"xl/_rels/workbook.xml.rels",
                    "<Relationships xmlns=\"" + relsNs + "\"><Relationship Id=\"rId1\" Type=\"" + typeBase
                        + "worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + typeBase
                        + "sharedStrings\" Target=\"sharedStrings.xml\"/><Relationship Id=\"rId3\" Type=\"" + typeBase
                        + "styles\" Target=\"styles.xml\"/></Relationships>"});
    members.append(ZipMember{"xl/workbook.xml", "<workbook xmlns=\"" + mainNs
                                           + "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><workbookPr "
                                           + workbookProperties + "/><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"});
    members.append(ZipMember{"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + mainNs + "\"><sheetData>" + sheetData + "</sheetData></worksheet>"});
    members.append(ZipMember{"xl/sharedStrings.xml", "<sst xmlns=\"" + mainNs + "\">" + sharedStrings + "</sst>"});
    members.append(ZipMember{"xl/styles.xml", "<styleSheet xmlns=\"" + mainNs + "\">" + styles + "</styleSheet>"});
    return members;
}

QList<ZipMember> odsMembers(const QByteArray &tables)
{
    return {
        {"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
        {"content.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
         "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
         "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\">"
         "<office:body><office:spreadsheet>"
             + tables + "</office:spreadsheet></office:body></office:document-content>"},
    };
}

} // namespace zorvane::test
