// Not a test: a journalled run over a folder of files, or the undo of the last run, for
// tst_killedrun to kill at random moments.
// Usage: killee rename|ordered|swap|copy FOLDER COUNT, or killee undo. Files FOLDER/fNNNNN.jpg; the
// journal goes to $XDG_DATA_HOME/zorvane/. killee groups FOLDER COUNT renames COUNT files in groups
// of five: FOLDER/gNNNNN.CR3 listed, their companion files along. killee folders FOLDER converts
// every GBK name under FOLDER to UTF-8, the folders after the files (COUNT is not used).
// Faults: ZORVANE_TEST_REFUSE names calls of renameNoReplace (renameat2, link) the killee answers as
// a file system without them would; ZORVANE_TEST_KILL=CALL:N kills the killee just before the Nth
// call CALL (renameat2, link, unlink, placeholder, onto) of renameNoReplace.
#include "apply/companions.h"
#include "apply/fileops.h"
#include "apply/folderrename.h"
#include "apply/renameengine.h"
#include "apply/undo.h"
#include "gather/openpaths.h"
#include "naming/utf8names.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace zorvane;

namespace {

QByteArray numbered(const char *prefix, int i)
{
    return prefix + QByteArray::number(i).rightJustified(5, '0');
}

struct Faults {
    QByteArrayList refused;
    QByteArray killAt;
    int killCount = 0;
};
Faults faults;

const char *callName(RenameCall call)
{
    switch (call) {
    case RenameCall::RenameNoReplace:
        return "renameat2";
    case RenameCall::Link:
        return "link";
    case RenameCall::UnlinkSource:
        return "unlink";
    case RenameCall::Placeholder:
        return "placeholder";
    case RenameCall::OntoPlaceholder:
        return "onto";
    }
    return "";
}

int faultHook(RenameCall call, const QByteArray &)
{
    const QByteArray name = callName(call);
    if (name == faults.killAt && --faults.killCount == 0)
        ::raise(SIGKILL);
    if (!faults.refused.contains(name))
        return 0;
    return call == RenameCall::RenameNoReplace ? EINVAL : call == RenameCall::Link ? EPERM : EIO;
}

void installFaults()
{
    faults.refused = qgetenv("ZORVANE_TEST_REFUSE").split(',');
    const QByteArrayList kill = qgetenv("ZORVANE_TEST_KILL").split(':');
    if (kill.size() == 2) {
        faults.killAt = kill[0];
        faults.killCount = kill[1].toInt();
    }
    if (qEnvironmentVariableIsSet("ZORVANE_TEST_REFUSE") || !faults.killAt.isEmpty())
        setRenameFaultHook(faultHook);
}

bool openJournal(JournalWriter &journal)
{
    QString error;
    if (journal.open(lastJournalPath(), &error))
        return true;
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return false;
}

int convertToUtf8(const QByteArray &folder)
{
    const GatheredPaths gathered = gatherPaths({folder}, QStringLiteral("*.*"), true);
    FileTable table;
    table.fillGrid(gathered.paths);
    table.setLoadedFolders(gathered.folders);
    convertNamesToUtf8(table);
    convertFoldersToUtf8(table);
    JournalWriter journal;
    if (!openJournal(journal))
        return 1;
    FolderPass folders(table.folderRenames());
    ApplyOptions options{&journal, false};
    options.folders = &folders;
    ApplyResult result;
    ApplyNewNames(table, ApplyMode::Rename, {}, result, {}, options);
    return result.failureLines.isEmpty() && folders.failureLines().isEmpty() ? 0 : 3;
}

} // namespace

int main(int argc, char **argv)
{
    installFaults();
    if (argc == 2 && QByteArray(argv[1]) == "undo") {
        UndoResult result;
        return undoJournal(lastJournalPath(), result) == UndoStatus::Undone ? 0 : 3;
    }
    if (argc != 4)
        return 2;
    const QByteArray how = argv[1], folder = QByteArray(argv[2]) + '/';
    if (how == "folders")
        return convertToUtf8(folder);
    const bool groups = how == "groups";
    const int count = std::atoi(argv[3]) / (groups ? 5 : 1);
    PathList paths;
    for (int i = 0; i < count; ++i)
        paths.append(folder + (groups ? numbered("g", i) + ".CR3" : numbered("f", i) + ".jpg"));
    FileTable table;
    table.fillGrid(paths);
    for (int i = 0; i < count; ++i) {
        // ordered: every file takes the next one's name, a cycle through the whole folder;
        // swap: the numbering reversed, a swap of names between each pair of files
        const QByteArray newName = how == "rename" || groups ? numbered("h", i)
                : how == "ordered"                 ? numbered("f", (i + 1) % count)
                : how == "swap"                    ? numbered("f", count - 1 - i)
                                                   : numbered("c", i);
        table.setCell(ColNewName, i, newName);
    }
    JournalWriter journal;
    if (!openJournal(journal))
        return 1;
    ApplyResult result;
    const ApplyOptions options{&journal, how == "ordered" || how == "swap"};
    const ApplyMode mode = how == "copy" ? ApplyMode::Copy : ApplyMode::Rename;
    if (groups)
        applyWithCompanions(table, mode, folder + "out/", result, {}, options);
    else
        ApplyNewNames(table, mode, folder + "out/", result, {}, options);
    return result.successCount == count ? 0 : 3;
}
