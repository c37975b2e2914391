#pragma once

#include "workbook.h"

#include <QByteArray>
#include <QString>

#include <functional>

class QXmlStreamReader;
using GsfInfile = struct _GsfInfile;

// The ZIP container of .xlsx and .ods workbooks and the readers that work on it.
namespace zorvane::workbook {

// A ZIP archive opened for reading its members by name. Every failure throws WorkbookError naming
// the file.
class ZipArchive
{
public:
    // The most a single member may inflate to. A workbook part is XML, so this leaves room for a
    // sheet of a million rows while a ZIP bomb is turned away before it is inflated.
    static constexpr qint64 maxMemberSize = qint64(1) << 30;

    explicit ZipArchive(const QString &path);
    ~ZipArchive();
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    const QString &path() const { return m_path; }

    // True when the archive holds a file (not a folder) under name, a path with '/' separators.
    bool hasMember(const QByteArray &name) const;

    // The most a member read whole may inflate to: the small parts (relationships, the workbook's
    // list of sheets, styles). The large ones are read in pieces.
    static constexpr qint64 maxWholeMemberSize = qint64(64) << 20;

    // The inflated content of the member name; throws when it is missing, damaged or larger than
    // maxWholeMemberSize.
    QByteArray member(const QByteArray &name) const;

    // Inflates the member name piece by piece, handing each to take as it comes, so that the
    // member is never held whole; throws when it is missing, damaged or too large. An exception of
    // take stops the reading and passes on.
    void readMember(const QByteArray &name, const std::function<void(QByteArrayView piece)> &take) const;

    // Reads of members from here on report to progress and stop when its flag is set (null: to
    // nobody); what progress points to must outlive them.
    void follow(const ReadProgress *progress) { m_progress = progress; }

    // Throws when the parse of the member part stopped on an error, naming the part and the line.
    void checkXml(const QXmlStreamReader &xml, const QByteArray &part) const;

    // Throws WorkbookError with the file's path and problem.
    [[noreturn]] void fail(const QString &problem) const;

private:
    QString m_path;
    GsfInfile *m_zip = nullptr;
    const ReadProgress *m_progress = nullptr;
};

// The reader for an archive that holds xl/workbook.xml (reached through its relationships).
std::unique_ptr<WorkbookReader> openXlsxWorkbook(std::unique_ptr<ZipArchive> archive);
// The reader for an archive that holds an OpenDocument spreadsheet's content.xml.
std::unique_ptr<WorkbookReader> openOdsWorkbook(std::unique_ptr<ZipArchive> archive);

} // namespace zorvane::workbook
