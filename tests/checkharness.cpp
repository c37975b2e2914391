/*
 * Runs randomized trials of the rename and copy check. Each Scenario fills a folder with files
 * whose names collide in the ways file systems fold names, plus links, dangling links and folders.
 * It then fills a FileTable with random new names and picks a random mode, runs checkNewNames and
 * ApplyNewNames, and compares each row's foreseen outcome with the real one. runCheckHarness sums
 * the results and deletes each scenario folder after use.
 */
#include "checkharness.h"

#include "apply/check.h"
#include "apply/renameengine.h"
#include "testhelpers.h"

#include <QRandomGenerator>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvane::test {

namespace {

// Names that meet in every way a file system may join them: ASCII and non-ASCII letter case, "ß"
// against "SS", the Kelvin sign against "k", a blank inside; "h" is a hard link, "d" a dangling link,
// "f" a folder.
const QByteArrayList bases = {"a", "b", "c", "A", "B", "ä", "Ä", "я", "Я", "ß", "SS", "k", "\u212A", "x y",
                              "h", "d", "f"};
// New names the check has to judge: empty, blanks only, names with '*', '/' or ':', and one name
// 252 bytes long.
const QByteArrayList odd = {"", "  ", "a*b", "x/y", "q:r", QByteArray(252, 'n')};

enum class Mode { Rename, Ordered, CopyOut, CopyHere };

const char *modeName(Mode mode)
{
    switch (mode) {
    case Mode::Rename: return "rename";
    case Mode::Ordered: return "rename --ordered";
    case Mode::CopyOut: return "copy into out/";
    case Mode::CopyHere: return "copy into its own folder";
    }
    return "";
}

int removeEntry(const char *path, const struct stat *, int, struct FTW *)
{
    return ::remove(path);
}

// FTW_DEPTH removes children before their folder. FTW_PHYS removes a link itself rather than
// following it, so a dangling link or a link into another tree is deleted without touching any
// target.
void removeTree(const QByteArray &path)
{
    ::nftw(path.constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// Writes the file unless its name, as the folder compares names, stands there already.
void makeFile(const QByteArray &path, const QByteArray &content)
{
    // O_EXCL makes the open fail when the name already exists, so nothing is overwritten and the
    // first base that claims a name keeps it.
    const int fd = ::open(path.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    if (::write(fd, content.constData(), size_t(content.size())) != content.size())
        qWarning("cannot write %s", path.constData());
    ::close(fd);
}

class Scenario
{
public:
    Scenario(const QByteArray &folder, QRandomGenerator &random)
        : m_folder(folder + '/')
        , m_random(random)
    {
        ::mkdir(folder.constData(), 0755);
        ::mkdir((m_folder + "out").constData(), 0755);
        for (const QByteArray &base : bases) {
            // "h", "d" and "f" never get a plain file, because they are kept for the hard link,
            // the dangling link and the folder made below. Each file's content is its base name,
            // so the files stay distinguishable.
            if (base != "h" && base != "d" && base != "f" && chance(60))
                makeFile(m_folder + base + ".jpg", base);
            if (chance(12))
                makeFile(m_folder + "out/" + base + ".jpg", "out " + base);
        }
        // The link source is a random base that may not exist; in that case link fails, the result
        // is ignored, and no h.jpg is made.
        const QByteArray linked = m_folder + pick(bases) + ".jpg";
        if (chance(50))
            (void)::link(linked.constData(), (m_folder + "h.jpg").constData());
        if (chance(30))
            (void)::link(linked.constData(), (m_folder + "out/" + pick(bases) + ".jpg").constData());
        if (chance(40))
            (void)::symlink("nowhere", (m_folder + "d.jpg").constData());
        if (chance(20))
            (void)::symlink("nowhere", (m_folder + "out/" + pick(bases) + ".jpg").constData());
        if (chance(20))
            ::mkdir((m_folder + "f.jpg").constData(), 0755);
        if (chance(20))
            ::mkdir((m_folder + "out/" + pick(bases) + ".jpg").constData(), 0755);

        // The mode, the row count (1 to 7) and the rows' old names all come from the same
        // generator. Several rows may name the same file, or a file that was never created.
        m_mode = Mode(m_random.bounded(4));
        const int rows = 1 + int(m_random.bounded(7));
        PathList paths;
        for (int row = 0; row < rows; ++row)
            paths.append(m_folder + pick(bases) + ".jpg");
        m_table.fillGrid(paths);
        for (int row = 0; row < rows; ++row)
            m_table.setCell(ColNewName, row, newName(row));
    }

    // Checks, runs, and counts the rows whose outcome the check foresaw wrongly.
    int mispredictions(QByteArray *description)
    {
        const bool ordered = m_mode == Mode::Ordered;
        const bool copy = m_mode == Mode::CopyOut || m_mode == Mode::CopyHere;
        const ApplyMode mode = copy ? ApplyMode::Copy : ApplyMode::Rename;
        // Rename has no target folder; CopyOut targets out/, and CopyHere targets the scenario
        // folder itself.
        const QByteArray target = m_mode == Mode::CopyOut ? m_folder + "out" : m_mode == Mode::CopyHere ? m_folder : QByteArray();
        const QByteArrayList before = treeContents(m_folder);
        checkNewNames(m_table, mode, target, ordered);
        std::vector<RowOutcome> foreseen;
        QByteArrayList oldNames;
        for (int row = 0; row < m_table.rowCount(); ++row) {
            // The foreseen outcomes are copied now because the table's outcomes are read again
            // after ApplyNewNames as the real results.
            foreseen.push_back(m_table.outcome(row));
            oldNames.append(m_table.cell(ColOldName, row) + m_table.cell(ColExtension, row));
        }
        // The check must not change the tree: any difference between the two listings counts as
        // one misprediction on top of the rows.
        int wrong = treeContents(m_folder) == before ? 0 : 1;
        ApplyResult result;
        ApplyNewNames(m_table, mode, target, result, {}, {nullptr, ordered});

        QByteArray text = QByteArray(modeName(m_mode)) + " in " + before.join(' ') + '\n';
        for (int row = 0; row < m_table.rowCount(); ++row) {
            const bool right = agree(foreseen[size_t(row)], m_table.outcome(row), m_table.cell(ColNewName, row));
            wrong += right ? 0 : 1;
            text += (right ? "   " : "!! ") + oldNames[row] + " > " + m_table.cell(ColNewName, row) + ": " + resultText(foreseen[size_t(row)]) + ", run "
                    + resultText(m_table.outcome(row)) + '\n';
        }
        *description = text;
        return wrong;
    }

    int rows() const { return m_table.rowCount(); }

private:
    bool chance(int percent) { return int(m_random.bounded(100)) < percent; }
    QByteArray pick(const QByteArrayList &list) { return list[qsizetype(m_random.bounded(int(list.size())))]; }

    QByteArray newName(int row)
    {
        const int roll = int(m_random.bounded(100));
        // 8% of rows keep their old name, 12% take an odd name, and the rest take a base that may
        // collide with existing files or with other rows.
        if (roll < 8)
            return m_table.cell(ColOldName, row);
        if (roll < 20)
            return pick(odd);
        return pick(bases);
    }

    // What the run did against what the check said. A duplicate target and a blank name are problems
    // the check names although a run may carry the row out.
    static bool agree(RowOutcome foreseen, RowOutcome done, const QByteArray &newName)
    {
        // Unchanged must match both ways: a row foreseen as unchanged must stay unchanged, and a
        // row the run left unchanged must have been foreseen that way.
        if (foreseen == RowOutcome::Unchanged || done == RowOutcome::Unchanged)
            return foreseen == done;
        const bool success = done == RowOutcome::Success;
        if (foreseen == RowOutcome::Runnable || foreseen == RowOutcome::ReplacesFile)
            return success;
        if (foreseen == RowOutcome::DuplicateTarget)
            return true;
        if (foreseen == RowOutcome::IllegalName && !newName.trimmed().size())
            return true;
        // Any other foreseen problem means the run must not succeed on that row.
        return !success;
    }

    QByteArray m_folder;
    QRandomGenerator &m_random;
    Mode m_mode = Mode::Rename;
    FileTable m_table;
};

} // namespace

HarnessResult runCheckHarness(const QByteArray &root, int count, quint32 seed)
{
    // One generator serves every scenario, so scenario i depends on the seed and on all earlier
    // draws; only the same seed reproduces the same sequence.
    QRandomGenerator random(seed);
    HarnessResult result;
    for (int i = 0; i < count; ++i) {
        const QByteArray folder = root + "/s" + QByteArray::number(i);
        Scenario scenario(folder, random);
        QByteArray description;
        const int wrong = scenario.mispredictions(&description);
        ++result.scenarios;
        result.rows += scenario.rows();
        result.mispredictions += wrong;
        // Only the first five failing descriptions are kept, while the counts cover every
        // scenario.
        if (wrong > 0 && result.examples.size() < 5)
            result.examples.append(description);
        removeTree(folder);
    }
    return result;
}

} // namespace zorvane::test
