#include "failurereason.h"

#include "fileops.h"
#include "list/errortext.h"
#include "list/filetable.h"
#include "gather/tempfile.h"

#include <cerrno>
#include <unistd.h>

namespace zorvane {

QString operationFailureReason(const QByteArray &source, const QByteArray &target, int error)
{
    const auto text = [](RowOutcome outcome) { return QString::fromUtf8(resultText(outcome)); };
    const std::optional<FileId> sourceId = fileIdOf(source);
    if (!sourceId)
        return text(RowOutcome::SourceMissing);
    // The failure text itself says so. (A name that differs in letter case only names the source
    // itself on a folder that ignores case.)
    if (const std::optional<FileId> targetId = fileIdOf(target); targetId && targetId != sourceId)
        return {};
    const QByteArray folder = folderOf(target);
    if (::access(folder.constData(), W_OK) != 0)
        return errno == EACCES || errno == EROFS || errno == EPERM ? text(RowOutcome::FolderNotWritable)
                                                                  : systemErrorText(errno);
    if (error == ENAMETOOLONG)
        return text(RowOutcome::NameTooLong);
    return error ? systemErrorText(error) : QString();
}

} // namespace zorvane
