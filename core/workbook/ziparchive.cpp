#include "ziparchive.h"

#include "gather/regularfile.h"
#include "libraryerror.h"
#include "list/errortext.h"

#include <QFile>
#include <QXmlStreamReader>

#include <gsf/gsf-infile-zip.h>
#include <gsf/gsf-infile-impl.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-utils.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace zorvane::workbook {

namespace {

void initGsfOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        gsf_init();
        // libgsf's ZIP reader prints the bytes it found in a damaged header with g_printerr; the
        // reader reports the damage itself, and nothing else in this program prints that way.
        g_set_printerr_handler([](const gchar *) {});
    });
}

QString takeErrorText(GError *error)
{
    return error ? takeLibraryError(error, QStringLiteral("文件结构有误")) : QString();
}

bool isFolder(GsfInput *input)
{
    return GSF_IS_INFILE(input) && gsf_infile_num_children(GSF_INFILE(input)) >= 0;
}

// The member at name, or null; the caller owns the reference. A member that is listed but cannot
// be opened (a damaged header) sets problem. gsf_infile_child_by_name() would print that reason
// and drop it; the class's own function hands it back.
GsfInput *childByPath(GsfInfile *zip, const QByteArray &name, QString &problem)
{
    GsfInput *current = GSF_INPUT(g_object_ref(zip));
    bool any = false;
    for (const QByteArray &part : name.split('/')) {
        if (part.isEmpty())
            continue;
        any = true;
        GsfInput *child = nullptr;
        if (isFolder(current)) {
            auto *type = G_TYPE_INSTANCE_GET_CLASS(current, GSF_INFILE_TYPE, GsfInfileClass);
            GError *error = nullptr;
            child = type->child_by_name(GSF_INFILE(current), part.constData(), &error);
            problem = takeErrorText(error);
        }
        g_object_unref(current);
        if (!child)
            return nullptr;
        current = child;
    }
    if (!any) {
        g_object_unref(current);
        return nullptr;
    }
    return current;
}

// The file at path as libgsf's input, opened only as a regular file; null with problem set otherwise.
GsfInput *regularFileInput(const QString &path, QString &problem)
{
    RegularFile opened(QFile::encodeName(path));
    if (!opened.isOpen()) {
        problem = opened.failure();
        return nullptr;
    }
    FILE *stream = ::fdopen(opened.handle(), "rb");
    if (!stream) {
        problem = systemErrorText(errno);
        return nullptr;
    }
    opened.takeHandle(); // the stream owns it now, and libgsf the stream
    GsfInput *input = gsf_input_stdio_new_FILE(QFile::encodeName(path).constData(), stream, FALSE);
    if (!input) {
        std::fclose(stream);
        problem = systemErrorText(ENOMEM);
    }
    return input;
}

} // namespace

ZipArchive::ZipArchive(const QString &path)
    : m_path(path)
{
    initGsfOnce();
    GError *error = nullptr;
    QString problem;
    GsfInput *file = regularFileInput(path, problem);
    if (!file)
        fail(QStringLiteral("无法打开文件 (%1)").arg(problem));
    m_zip = gsf_infile_zip_new(file, &error);
    g_object_unref(file);
    if (!m_zip)
        fail(QStringLiteral("不是完好的 ZIP 文件, 可能不完整或已损坏 (%1)").arg(takeErrorText(error)));
}

ZipArchive::~ZipArchive()
{
    if (m_zip)
        g_object_unref(m_zip);
}

bool ZipArchive::hasMember(const QByteArray &name) const
{
    QString problem;
    GsfInput *child = childByPath(m_zip, name, problem);
    if (!child)
        return !problem.isEmpty(); // there, but damaged: member() will say so
    const bool file = !isFolder(child);
    g_object_unref(child);
    return file;
}

void ZipArchive::readMember(const QByteArray &name, const std::function<void(QByteArrayView piece)> &take) const
{
    QString problem;
    std::unique_ptr<GsfInput, decltype(&g_object_unref)> child(childByPath(m_zip, name, problem), &g_object_unref);
    if (!child && !problem.isEmpty())
        fail(QStringLiteral("部件 %1 已损坏 (%2)").arg(QString::fromUtf8(name), problem));
    const gsf_off_t size = child && !isFolder(child.get()) ? gsf_input_size(child.get()) : -1;
    if (size < 0)
        fail(QStringLiteral("缺少部件 %1").arg(QString::fromUtf8(name)));
    if (size > maxMemberSize)
        fail(QStringLiteral("部件 %1 解压后有 %2 字节, 超过上限 %3 字节 (可能是 ZIP 炸弹)")
                 .arg(QString::fromUtf8(name))
                 .arg(size)
                 .arg(maxMemberSize));
    // Inflated in pieces small enough to stay in the cache on their way to the parser. The declared
    // size is only trusted to end the loop: a damaged entry that holds less fails its read.
    constexpr qint64 pieceSize = qint64(1) << 18;
    QByteArray piece(qsizetype(qMin<qint64>(size, pieceSize)), Qt::Uninitialized);
    for (qint64 done = 0; done < size;) {
        const qint64 count = qMin(pieceSize, size - done);
        if (!gsf_input_read(child.get(), size_t(count), reinterpret_cast<guint8 *>(piece.data())))
            fail(QStringLiteral("部件 %1 已损坏, 无法解压").arg(QString::fromUtf8(name)));
        done += count;
        if (m_progress) {
            throwIfCancelled(m_progress->cancel);
            if (m_progress->progress)
                m_progress->progress(int(done * 100 / size));
        }
        take(QByteArrayView(piece.constData(), count));
    }
}

QByteArray ZipArchive::member(const QByteArray &name) const
{
    QByteArray content;
    readMember(name, [&](QByteArrayView piece) {
        if (content.size() + piece.size() > maxWholeMemberSize)
            fail(QStringLiteral("部件 %1 太大, 超过上限 %2 字节").arg(QString::fromUtf8(name)).arg(maxWholeMemberSize));
        content.append(piece);
    });
    return content;
}

void ZipArchive::checkXml(const QXmlStreamReader &xml, const QByteArray &part) const
{
    if (xml.hasError())
        fail(QStringLiteral("部件 %1 已损坏 (%2)").arg(QString::fromUtf8(part), xmlDamageText(xml.lineNumber())));
}

void ZipArchive::fail(const QString &problem) const
{
    throw WorkbookError(QStringLiteral("无法读取工作簿 %1: %2").arg(m_path, problem));
}

} // namespace zorvane::workbook
