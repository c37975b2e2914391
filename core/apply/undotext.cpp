// What an undo asks and tells, in the words of the window and the batch mode alike.
#include "undo.h"

#include "list/displayname.h"

#include <QDateTime>

namespace zorvane {

QString undoQuestion(const RunSummary &run)
{
    const QDateTime started = QDateTime::fromMSecsSinceEpoch(run.startedMs);
    // A run started today shows only its time, such as "12:03"; one from an earlier day also shows
    // its date.
    const QString when = started.date() == QDate::currentDate() ? started.toString(QStringLiteral("HH:mm"))
                                                                 : started.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    // The first arg() fills %1 to %3 with text and the second fills %4 with the file count; any
    // kind other than Rename is worded as a copy run.
    return QStringLiteral("撤销 %1 在 %2 中的%3: %4 个文件?")
            .arg(when, displayText(run.folder),
                 run.kind == JournalKind::Rename ? QStringLiteral("换名") : QStringLiteral("改名另存"))
            .arg(run.files);
}

QString nothingRestoredText(const UndoResult &result)
{
    // The location text is used only when every failure was a file not found, or there were no
    // failures: 3 lines with filesNotFound 3 gets it, while filesNotFound 1 points to the failure
    // list.
    if (result.failureLines.isEmpty() || result.filesNotFound == result.failureLines.size())
        return QStringLiteral("没有恢复任何文件: 在上次操作留下它们的位置找不到这些文件"
                              "(目录被移动或改名, 或存储卡挂载在了别处?)。撤销记录仍然保留。");
    return QStringLiteral("没有恢复任何文件, 原因见失败列表。撤销记录仍然保留。");
}

QString partlyUndoneText(const UndoResult &result)
{
    return QStringLiteral("撤销未完成: %1 个文件已恢复, %2 个文件未能恢复(原因见失败列表)。撤销记录仍然保留, 可以再次撤销。")
            .arg(result.restored)
            .arg(result.left);
}

} // namespace zorvane
