// Not a test: a journalled run over a folder of files, or the undo of the last run, for
// tst_killedrun to kill at random moments.
// Usage: killee rename|ordered|swap|copy FOLDER COUNT, or killee undo. Files FOLDER/fNNNNN.jpg; the
// journal goes to $XDG_DATA_HOME/zorvane/.
#include "apply/renameengine.h"
#include "apply/undo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace zorvane;

namespace {

QByteArray numbered(const char *prefix, int i)
{
    return prefix + QByteArray::number(i).rightJustified(5, '0');
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && QByteArray(argv[1]) == "undo") {
        UndoResult result;
        return undoJournal(lastJournalPath(), result) == UndoStatus::Undone ? 0 : 3;
    }
    if (argc != 4)
        return 2;
    const QByteArray how = argv[1], folder = QByteArray(argv[2]) + '/';
    const int count = std::atoi(argv[3]);
    PathList paths;
    for (int i = 0; i < count; ++i)
        paths.append(folder + numbered("f", i) + ".jpg");
    FileTable table;
    table.fillGrid(paths);
    for (int i = 0; i < count; ++i) {
        // ordered: every file takes the next one's name, a cycle through the whole folder;
        // swap: the numbering reversed, a swap of names between each pair of files
        const QByteArray newName = how == "rename" ? numbered("g", i)
                : how == "ordered"                 ? numbered("f", (i + 1) % count)
                : how == "swap"                    ? numbered("f", count - 1 - i)
                                                   : numbered("c", i);
        table.setCell(ColNewName, i, newName);
    }
    JournalWriter journal;
    QString error;
    if (!journal.open(lastJournalPath(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    ApplyResult result;
    ApplyNewNames(table, how == "copy" ? ApplyMode::Copy : ApplyMode::Rename, folder + "out/", result, {},
                  {&journal, how == "ordered" || how == "swap"});
    return result.successCount == count ? 0 : 3;
}
