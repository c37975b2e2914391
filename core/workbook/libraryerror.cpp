/*
 * Turns GLib errors into the program's own texts. A file error's code is mapped to the matching
 * errno value and worded by systemErrorText. Any other error domain, or a code with no errno
 * counterpart, falls back to the caller's text. XML damage is worded by the line where parsing
 * stopped.
 */
#include "libraryerror.h"

#include "list/errortext.h"

#include <glib.h>

#include <cerrno>

namespace zorvane::workbook {

namespace {

// GLib's file errors are errno values by another name.
int errnoOf(GFileError code)
{
    switch (code) {
    case G_FILE_ERROR_EXIST: return EEXIST;
    case G_FILE_ERROR_ISDIR: return EISDIR;
    case G_FILE_ERROR_ACCES: return EACCES;
    case G_FILE_ERROR_NAMETOOLONG: return ENAMETOOLONG;
    case G_FILE_ERROR_NOENT: return ENOENT;
    case G_FILE_ERROR_NOTDIR: return ENOTDIR;
    case G_FILE_ERROR_NXIO: return ENXIO;
    case G_FILE_ERROR_NODEV: return ENODEV;
    case G_FILE_ERROR_ROFS: return EROFS;
    case G_FILE_ERROR_TXTBSY: return ETXTBSY;
    case G_FILE_ERROR_FAULT: return EFAULT;
    case G_FILE_ERROR_LOOP: return ELOOP;
    case G_FILE_ERROR_NOSPC: return ENOSPC;
    case G_FILE_ERROR_NOMEM: return ENOMEM;
    case G_FILE_ERROR_MFILE: return EMFILE;
    case G_FILE_ERROR_NFILE: return ENFILE;
    case G_FILE_ERROR_BADF: return EBADF;
    case G_FILE_ERROR_INVAL: return EINVAL;
    case G_FILE_ERROR_PIPE: return EPIPE;
    case G_FILE_ERROR_AGAIN: return EAGAIN;
    case G_FILE_ERROR_INTR: return EINTR;
    case G_FILE_ERROR_IO: return EIO;
    case G_FILE_ERROR_PERM: return EPERM;
    case G_FILE_ERROR_NOSYS: return ENOSYS;
    case G_FILE_ERROR_FAILED: break;
    }
    // G_FILE_ERROR_FAILED, and any code not listed, gives 0, which takeLibraryError reads as
    // having no errno, so it uses otherwise.
    return 0;
}

} // namespace

QString takeLibraryError(GError *error, const QString &otherwise)
{
    if (!error)
        return otherwise;
    const int number = error->domain == G_FILE_ERROR ? errnoOf(GFileError(error->code)) : 0;
    // The error is freed on every non-null path before the text is chosen, so the caller must not
    // touch it afterwards.
    g_error_free(error);
    return number != 0 ? systemErrorText(number) : otherwise;
}

QString xmlDamageText(qint64 line)
{
    return QStringLiteral("第 %1 行的 XML 格式有误").arg(line);
}

} // namespace zorvane::workbook
