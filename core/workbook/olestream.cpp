#include "olestream.h"

#include "gather/regularfile.h"
#include "libraryerror.h"
#include "workbook.h"

#include <QByteArray>
#include <QFile>

#include <gsf/gsf-infile-impl.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-utils.h>

#include <cstring>
#include <mutex>

namespace zorvane::workbook {

namespace {

// An .xls holds at most 65,536 rows of 256 cells; a file far larger is something else.
constexpr qint64 maxFileSize = qint64(1) << 30;

struct GObjectUnref {
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template <typename T>
using GsfPtr = std::unique_ptr<T, GObjectUnref>;

QString takeMessage(GError *error)
{
    return takeLibraryError(error, QStringLiteral("文件结构有误"));
}

bool hasChild(GsfInfile *folder, const char *name)
{
    const int count = gsf_infile_num_children(folder);
    for (int i = 0; i < count; ++i) {
        const char *childName = gsf_infile_name_by_index(folder, i);
        if (childName && std::strcmp(childName, name) == 0)
            return true;
    }
    return false;
}

// gsf_infile_child_by_name() prints why a child cannot be opened and drops the reason; the
// class's own function hands it back.
GsfInput *childByName(GsfInfile *folder, const char *name, GError **error)
{
    auto *type = G_TYPE_INSTANCE_GET_CLASS(folder, GSF_INFILE_TYPE, GsfInfileClass);
    return type->child_by_name(folder, name, error);
}

QByteArray fileBytes(const QString &path)
{
    RegularFile file(QFile::encodeName(path));
    const auto failed = [&] {
        return WorkbookError(QStringLiteral("无法打开文件 %1: %2").arg(path, file.failure()));
    };
    if (!file.isOpen())
        throw failed();
    if (file.size() > maxFileSize)
        throw WorkbookError(QStringLiteral("%1 太大,不像 Excel 97-2003 工作簿").arg(path));
    std::optional<QByteArray> bytes = file.readAll();
    if (!bytes)
        throw failed();
    return *std::move(bytes);
}

} // namespace

// An OLE2 file read into memory and opened; the members go in this order so that each is
// released before what it reads from.
struct OleFile {
    QByteArray bytes;
    GsfPtr<GsfInput> input;
    GsfPtr<GsfInfile> root;
    GsfPtr<GsfInput> workbook;
};

WorkbookStream workbookStream(const QString &path)
{
    static std::once_flag initialized;
    std::call_once(initialized, [] {
        gsf_init();
        // libgsf describes each flaw of a damaged container on standard error; the reader reports
        // the failure itself, once, in words the user can act on.
        g_log_set_handler("libgsf:msole", GLogLevelFlags(G_LOG_LEVEL_MASK & ~G_LOG_LEVEL_ERROR),
                          [](const gchar *, GLogLevelFlags, const gchar *, gpointer) {}, nullptr);
    });
    GError *error = nullptr;
    auto file = std::make_shared<OleFile>();
    // Read whole rather than through libgsf's file input, which reads one 512-byte block at a
    // time; and not mapped, since a file that shrinks under a mapping kills the process.
    file->bytes = fileBytes(path);
    file->input.reset(gsf_input_memory_new(reinterpret_cast<const guint8 *>(file->bytes.constData()),
                                           file->bytes.size(), FALSE));
    file->root.reset(gsf_infile_msole_new(file->input.get(), &error));
    GsfInfile *root = file->root.get();
    if (!root)
        throw WorkbookError(QStringLiteral("%1 不是可读的 Excel 工作簿: %2").arg(path, takeMessage(error)));
    if (hasChild(root, "EncryptedPackage"))
        throw WorkbookError(QStringLiteral("%1 已加密(设有打开密码),无法读取").arg(path));
    const char *name = hasChild(root, "Workbook") ? "Workbook" : hasChild(root, "Book") ? "Book" : nullptr;
    if (!name)
        throw WorkbookError(QStringLiteral("%1 不是 Excel 工作簿(文件中没有工作簿数据)").arg(path));
    file->workbook.reset(childByName(root, name, &error));
    if (!file->workbook)
        throw WorkbookError(QStringLiteral("%1 已损坏: %2").arg(path, takeMessage(error)));
    const gsf_off_t size = gsf_input_size(file->workbook.get());
    if (size < 0 || size > file->bytes.size())
        throw WorkbookError(QStringLiteral("%1 已损坏: 工作簿数据的长度超出文件").arg(path));
    const guint8 *data = size > 0 ? gsf_input_read(file->workbook.get(), size_t(size), nullptr) : nullptr;
    if (size > 0 && !data)
        throw WorkbookError(QStringLiteral("%1 已损坏: 工作簿数据读不全").arg(path));
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    return {std::move(file), bytes};
}


} // namespace zorvane::workbook
