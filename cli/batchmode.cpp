/*
 * Runs the command-line batch mode: a parsed chain of steps is carried out in order against one
 * file table held by BatchRun, after which the table is printed and an exit status returned. The
 * free function run() builds the Qt core application, parses and checks the steps, and turns usage
 * errors into status 2 and nothing-to-do errors into status 1. Inside BatchRun, rule steps in a
 * row gather into one rule stack that is applied before the next other step or after the last one.
 * Every other step is dispatched by name through a member-function table. A SIGINT handler sets a
 * shared cancel flag that the long steps receive, and each step leaves a summary line and says
 * whether the list should be printed.
 */
#include "batchmode.h"

#include "batchargs.h"
#include "terminalprogress.h"

#include "apply/check.h"
#include "apply/companions.h"
#include "apply/folderrename.h"
#include "apply/journal.h"
#include "apply/renameengine.h"
#include "apply/undo.h"
#include "gather/folderscan.h"
#include "list/sorting.h"
#include "gather/openpaths.h"
#include "gather/regularfile.h"
#include "list/displayname.h"
#include "list/errortext.h"
#include "list/filetable.h"
#include "list/listfile.h"
#include "naming/correspondence.h"
#include "naming/datenaming.h"
#include "naming/numbering.h"
#include "naming/rules/rulestack.h"
#include "naming/sheetreport.h"
#include "naming/utf8names.h"
#include "workbook/listexport.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <QHash>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <fcntl.h>
#include <functional>
#include <utility>
#include <memory>
#include <unistd.h>

namespace zorvane::batch {

namespace {

// Writes the whole buffer, looping because write may accept fewer bytes than asked.
void writeAll(int fd, const QByteArray &bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        // A failing or zero-byte write ends the loop, so a closed stream drops the rest of the
        // output instead of spinning forever.
        if (n <= 0)
            return;
        written += n;
    }
}

// Builds the prefix, message and newline into one UTF-8 buffer so the line goes to stderr in a
// single write sequence.
void printError(const QString &message)
{
    writeAll(STDERR_FILENO, ("zorvane: " + message + '\n').toUtf8());
}

// Set by the first Ctrl+C: the running step stops where it leaves things consistent (a run between
// two rows, its journal exact), and no further step runs. A second Ctrl+C ends the program at once.
CancelFlag interrupted{false};

// Does only two things inside the handler: it stores into the flag, then restores the default
// disposition so the next SIGINT takes the default action.
void stopOnInterrupt(int)
{
    interrupted.store(true);
    std::signal(SIGINT, SIG_DFL);
}

// Holds the table and the state that carries from step to step: pending rules, output mode,
// companion mode, the last summary and whether any row failed.
class BatchRun
{
public:
    int run(const std::vector<Step> &steps)
    {
        // Installed before any step runs, so even loading can be interrupted.
        std::signal(SIGINT, stopOnInterrupt);
        // A global option: every check, rename and copy of the chain moves companion files along.
        m_companions = std::any_of(steps.begin(), steps.end(), [](const Step &step) { return step.name == "--companions"; });
        // A cancelled step is swallowed here; the flag checked after it keeps every later step
        // from starting.
        for (const Step &step : steps) {
            try {
                runStep(step);
            } catch (const WorkCancelled &) {
                // the step left nothing of what it was making
            }
            if (isCancelled(&interrupted))
                break;
        }
        // Rule steps at the end of the chain are applied here, also after an interrupt, with
        // cancellation swallowed as in the loop.
        try {
            applyRules();
        } catch (const WorkCancelled &) {
        }
        if (m_printList)
            printList();
        // Marks the summary as interrupted, keeping whatever summary the last step left after a
        // colon.
        if (isCancelled(&interrupted))
            m_summary = QStringLiteral("已中断") + (m_summary.isEmpty() ? QString() : QStringLiteral(": ") + m_summary);
        writeAll(STDERR_FILENO, (m_summary + '\n').toUtf8());
        // Exit status 128 plus the signal number, 130 where SIGINT is 2, as shells report a
        // process ended by a signal.
        if (isCancelled(&interrupted))
            return 128 + SIGINT;
        // Status 1 when any row failed along the way, else 0; usage errors never get here, run()
        // below returns 2 for them.
        return m_rowsFailed ? 1 : 0;
    }

private:
    void runStep(const Step &step)
    {
        // Rule steps in a row make one stack, applied as the window applies its stack: before the
        // next other step, or at the end.
        if (isRuleStep(step.name)) {
            // The first rule step of a run decides fromNewName for the whole stack; later ones
            // only append their rules. Example: A with fromNewName true, then B with false, gives
            // a stack that is true and holds A's rules then B's.
            const rules::RuleStack stack = ruleStackOf(step);
            m_rules.fromNewName = m_rules.rules.isEmpty() ? stack.fromNewName : m_rules.fromNewName;
            m_rules.rules += stack.rules;
            return;
        }
        // Pending rules are applied first so the step sees the new names they produce.
        applyRules();
        // Built once on first use and shared by every run; the step's name picks the member to
        // call.
        static const QHash<QByteArray, void (BatchRun::*)(const Step &)> handlers = {
            {"list", &BatchRun::list},           {"sort", &BatchRun::sort},
            {"number", &BatchRun::number},
            {"lookup", &BatchRun::lookup},       {"check", &BatchRun::check},
            {"date", &BatchRun::date},
            {"rename", &BatchRun::rename},       {"copy", &BatchRun::copy},
            {"export", &BatchRun::exportList},   {"undo", &BatchRun::undo},
            {"--json", &BatchRun::json},         {"--load-list", &BatchRun::loadList},
            {"--companions", &BatchRun::companions},
            {"--save-list", &BatchRun::saveList}, {"utf8", &BatchRun::utf8},
        };
        (this->*handlers.value(step.name))(step);
    }

    // Does nothing when no rule step is pending.
    void applyRules()
    {
        if (m_rules.rules.isEmpty())
            return;
        // std::exchange empties m_rules, so the call at the end of run() cannot apply the same
        // rules a second time.
        const rules::CompiledStack stack = rules::compileStack(std::exchange(m_rules, {}));
        TerminalProgress progress(QStringLiteral("规则改名"));
        // Planning and taking the plan are separate: the plan is computed for the whole table
        // first, then written into it.
        const rules::RulePlan plan = rules::planRules(m_table, stack, &interrupted);
        rules::takePlan(m_table, plan);
        // Reports each row whose outcome is not None on stderr, with a 1-based row number and the
        // exact path.
        for (int row = 0; row < m_table.rowCount(); ++row) {
            const PreviewRow &rowPlan = plan.rows[size_t(row)];
            if (rowPlan.outcome == RowOutcome::None)
                continue;
            const QString found = rowPlan.outcome == RowOutcome::Polyphone ? QStringLiteral(": ") + plan.polyphones.value(row) : QString();
            printError(QStringLiteral("第 %1 行 %2: %3%4")
                               .arg(row + 1)
                               .arg(exactName(m_table.path(row)), QString::fromUtf8(resultText(rowPlan.outcome)), found));
            // Rows with the Polyphone outcome get the plan's polyphones text appended and do not
            // count as failures; every other reported outcome fails the run.
            m_rowsFailed = m_rowsFailed || rowPlan.outcome != RowOutcome::Polyphone;
        }
        setSummary(QStringLiteral("规则改名: ") + rules::planSummary(plan));
    }

    // A list with no paths is a usage error (status 2); paths that yield no file end the run with
    // status 1 through NothingToDo.
    void list(const Step &step)
    {
        const StepArguments args = argumentsOf(step);
        if (args.positional().isEmpty())
            throw UsageError{QStringLiteral("list: 至少要给出一个目录或文件")};
        loadPaths(args);
        if (m_table.rowCount() == 0)
            throw NothingToDo{QStringLiteral("list: 没有找到文件")};
    }

    // The folders and files of a step, in the order given: a folder loaded as the folder dialog loads
    // one (mask *.* unless --mask), a file as it is.
    void loadPaths(const StepArguments &args)
    {
        // Without --mask the mask is *.*.
        const QString mask = QString::fromUtf8(args.value("--mask").value_or("*.*"));
        // Mask problems only warn; loading goes on with the mask as given.
        for (const MaskProblem &problem : maskProblems(mask))
            printError(QStringLiteral("警告: 类型 %1 找不到任何文件: %2").arg(problem.piece, problem.reason));
        // Every path is checked before gathering starts, so a bad path stops the run before
        // anything is loaded.
        for (const QByteArray &path : args.positional())
            checkReadable(path);
        TerminalProgress progress(QStringLiteral("载入"));
        // The callback receives the running count of files found, so the progress shows a count
        // rather than a fraction.
        const GatheredPaths gathered = gatherPaths(args.positional(), mask, args.flag("--sub"), &interrupted,
                                                   [&](int found) { progress(found); });
        progress.setStage(QStringLiteral("填入列表"));
        m_table.fillGrid(gathered.paths);
        // The loaded folders are kept in the table; utf8 --folders relies on them and fails
        // without them.
        m_table.setLoadedFolders(gathered.folders);
        m_table.renumber();
        setSummary(QStringLiteral("%1 个文件").arg(m_table.rowCount()));
    }

    // A path must exist; a directory must also be readable and searchable (read plus execute) to
    // be listed and entered. Files get only the existence check here.
    static void checkReadable(const QByteArray &path)
    {
        struct stat st;
        if (stat(path.constData(), &st) != 0)
            throw UsageError{QStringLiteral("无法读取 %1: 不存在或无权访问").arg(text(path))};
        if (S_ISDIR(st.st_mode) && access(path.constData(), R_OK | X_OK) != 0)
            throw UsageError{QStringLiteral("无法读取目录 %1").arg(text(path))};
    }

    // The rows in the order a click on the column's header gives, renumbered.
    void sort(const Step &step)
    {
        const StepArguments args = argumentsOf(step);
        const TerminalProgress progress(QStringLiteral("排序"));
        // The sort column and direction come from the step's arguments, with --desc choosing
        // descending order.
        m_table.reorder(sortedOrder(m_table, sortColumn(args),
                                    args.flag("--desc") ? Qt::DescendingOrder : Qt::AscendingOrder));
        m_table.renumber();
        setSummary(QStringLiteral("%1 个文件已排序").arg(m_table.rowCount()));
    }

    // The column of a sheet a lookup option names: its label as the dialog lists it, or its letter.
    static int sheetColumn(const workbook::Sheet &sheet, const QByteArray &name, const char *option)
    {
        const QString wanted = QString::fromUtf8(name);
        const QStringList labels = columnLabels(sheet.titles);
        for (int c = 0; c < labels.size(); ++c) {
            if (labels[c] == wanted)
                return c;
        }
        for (int c = 0; c < labels.size(); ++c) {
            // Letters compare case-insensitively, so "c" and "C" both name the third column.
            if (columnLetter(c).compare(wanted, Qt::CaseInsensitive) == 0)
                return c;
        }
        // The error lists every available label so the user can pick one.
        throw UsageError{QStringLiteral("lookup: %1 %2: 表中没有这一列 (有: %3)")
                                 .arg(QLatin1String(option), wanted, labels.join(QStringLiteral(", ")))};
    }

    void lookup(const Step &step)
    {
        const StepArguments args = argumentsOf(step);
        args.noPositional();
        const QString path = QFile::decodeName(args.required("--sheet-file"));
        const QByteArray oldName = args.required("--old"), newName = args.required("--new");
        workbook::Sheet sheet;
        // The progress counts percent of the file read, hence a total of 100.
        TerminalProgress progress(QStringLiteral("读取对应表"), 100); // in percent of the file
        const workbook::ReadProgress reading{&interrupted, std::ref(progress)};
        try {
            const std::unique_ptr<workbook::WorkbookReader> reader = workbook::openWorkbook(path, reading);
            const QStringList names = reader->sheetNames();
            const QString wanted = QString::fromUtf8(args.value("--sheet").value_or(QByteArray()));
            // Without --sheet the first sheet is used; a name that is not found gives index -1 and
            // the usage error below.
            const int index = wanted.isEmpty() ? 0 : int(names.indexOf(wanted));
            if (index < 0 || index >= names.size())
                throw UsageError{QStringLiteral("lookup: 工作簿 %1 中没有表页 %2 (有: %3)")
                                         .arg(path, wanted, names.join(QStringLiteral(", ")))};
            sheet = reader->readSheet(index, reading);
            checkLookupSheet(sheet, path, names[index]);
            if (const QString warning = formulaWarning(sheet); !warning.isEmpty())
                printError(warning);
        } catch (const workbook::WorkbookError &error) {
            throw UsageError{error.message()};
        }
        LookupOptions options;
        options.ignoreCase = args.flag("--ignore-case");
        options.trimBlanks = args.flag("--trim");
        options.keyWithExtension = args.flag("--with-ext");
        options.wellNames = args.flag("--wells");
        // Columns are resolved only after the sheet is read, since labels come from its titles.
        const int oldColumn = sheetColumn(sheet, oldName, "--old"), newColumn = sheetColumn(sheet, newName, "--new");
        progress.setStage(QStringLiteral("对应"));
        const LookupCounts counts = applyCorrespondence(m_table, sheet, oldColumn, newColumn, options);
        // The report reuses counts.sheetRowOf from the correspondence, so both describe the same
        // matching.
        const SheetReport report = reportOnSheet(m_table, sheet, oldColumn, newColumn, options, counts.sheetRowOf);
        progress.finish();
        for (const QString &line : report.lines)
            writeAll(STDERR_FILENO, (line + u'\n').toUtf8());
        // Kept so a later check or dry run counts the sheet's findings as problems and fails the
        // run.
        m_sheetFindings = report.findings;
        setSummary(correspondenceSummary(counts) + sheetReportSummary(report));
    }

    void date(const Step &step)
    {
        const StepArguments args = argumentsOf(step);
        args.noPositional();
        DateNamingOptions options;
        // Without --pattern the default pattern of DateNamingOptions stays, round-tripped through
        // UTF-8.
        options.pattern = QString::fromUtf8(args.value("--pattern").value_or(options.pattern.toUtf8()));
        if (const std::optional<QString> problem = datePatternProblem(options.pattern))
            throw UsageError{QStringLiteral("date: --pattern: %1").arg(*problem)};
        const QString shift = QString::fromUtf8(args.value("--shift").value_or("0"));
        // Without --shift the shift text is "0"; unparsable text is a usage error with the
        // accepted forms.
        const std::optional<qint64> seconds = parseTimeShift(shift);
        if (!seconds)
            throw UsageError{QStringLiteral("date: --shift %1: %2").arg(shift, timeShiftHint())};
        options.shiftSeconds = *seconds;
        options.model = args.value("--model").value_or(QByteArray());
        options.useModificationTime = args.flag("--mtime");
        PathList paths;
        for (int row = 0; row < m_table.rowCount(); ++row)
            paths.append(m_table.path(row));
        TerminalProgress progress(QStringLiteral("读取拍摄时间"), m_table.rowCount());
        const std::vector<DateReading> readings = readDatesTaken(paths, std::ref(progress), &interrupted);
        const QByteArrayList models = cameraModels(readings);
        // A given --model must be one of the models read from the files; the error lists those
        // found.
        if (!options.model.isEmpty() && !models.contains(options.model))
            throw UsageError{QStringLiteral("date: --model %1: 列表中没有这个相机型号 (有: %2)")
                                     .arg(text(options.model), QString::fromUtf8(models.join(", ")))};
        // With --companions the table's stem groups are handed to naming; without it a null
        // pointer is passed.
        const std::vector<int> groups = m_companions ? stemGroups(m_table) : std::vector<int>();
        const DateNamingCounts counts = nameRowsByDate(m_table, readings, options, m_companions ? &groups : nullptr);
        // --sort reorders by date taken, using the same readings and options as the naming.
        if (args.flag("--sort"))
            m_table.reorder(dateTakenOrder(m_table, readings, options));
        setSummary(dateNamingSummary(counts));
    }

    void check(const Step &step)
    {
        const StepArguments args = argumentsOf(step);
        args.noPositional();
        const std::optional<QByteArray> copyTo = args.value("--copy-to");
        if (copyTo)
            checkIsFolder(*copyTo, "check: --copy-to");
        // --copy-to switches to Copy mode against that folder with a slash appended; without it
        // the check is for an in-place rename.
        runCheck(copyTo ? ApplyMode::Copy : ApplyMode::Rename, copyTo ? AddSlash(*copyTo) : QByteArray(),
                 args.flag("--ordered"));
    }

    void runCheck(ApplyMode mode, const QByteArray &targetFolder, bool ordered = false)
    {
        TerminalProgress progress(QStringLiteral("检查"), m_table.rowCount());
        const CheckCounts counts = m_companions
                ? checkWithCompanions(m_table, mode, targetFolder, ordered, std::ref(progress), &interrupted)
                : checkNewNames(m_table, mode, targetFolder, ordered, std::ref(progress), &interrupted);
        // Failure stays sticky: once set by any step it is never cleared, and an earlier lookup's
        // findings also fail the run.
        m_rowsFailed = m_rowsFailed || counts.problems > 0 || m_sheetFindings > 0;
        QString summary = checkSummaryText(counts);
        if (m_sheetFindings > 0) // the lookup's report, printed above the list
            summary += QStringLiteral(", 对应表检查 %1 个问题").arg(m_sheetFindings);
        setSummary(summary);
    }

    static QString exportUsage()
    {
        return QStringLiteral("用法: zorvane export --out 文件.xls|.xlsx|.csv [--mask 类型] [--sub] 目录");
    }

    // stat follows symbolic links, so a link to a directory passes as a folder.
    static void checkIsFolder(const QByteArray &folder, const char *option)
    {
        struct stat st;
        if (stat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            throw UsageError{QStringLiteral("%1 %2 不是目录").arg(QLatin1String(option), text(folder))};
    }

    void exportList(const Step &step)
    {
        const StepArguments args = argumentsOf(step);
        // --out is required; without it the usage line is the error.
        if (!args.value("--out"))
            throw UsageError{exportUsage()};
        const QByteArray out = *args.value("--out");
        // The format comes only from the output file name's ending.
        const std::optional<workbook::WorkbookFormat> format = workbook::formatOfFileName(out);
        if (!format)
            throw UsageError{QStringLiteral("export: 无法从文件名 %1 判断格式: 请以 .xls、.xlsx 或 .csv 结尾")
                                     .arg(text(out))};
        // Paths given to export are loaded first, as list would load them.
        if (!args.positional().isEmpty())
            loadPaths(args);
        try {
            // The progress total is one more than the row count.
            TerminalProgress progress(QStringLiteral("导出"), m_table.rowCount() + 1);
            workbook::exportList(m_table, out, *format, std::ref(progress), &interrupted);
        } catch (const workbook::ExportError &error) {
            // Export errors become usage errors, ending the run with status 2.
            throw UsageError{error.message()};
        }
        m_summary = QStringLiteral("%1 行已写入 %2").arg(m_table.rowCount()).arg(text(out));
        // Export turns list printing off, so stdout stays empty unless a later step sets a summary
        // again.
        m_printList = false;
    }

    void number(const Step &step)
    {
        const StepArguments args = argumentsOf(step);
        args.noPositional();
        // The start is parsed from text with "01" as the default; anything that is not digits is a
        // usage error.
        const QString startText = QString::fromUtf8(args.value("--start").value_or("01"));
        const std::optional<StartNumber> start = parseStartNumber(startText);
        if (!start)
            throw UsageError{QStringLiteral("number: --start 只允许数字, 而不是 %1").arg(startText)};
        const int step_ = numberStep(args);
        const int first = args.integer("--first", 1);
        // --first and --last are 1-based and default to the whole table; both are passed 0-based.
        const int last = args.integer("--last", m_table.rowCount());
        const std::vector<int> groups = m_companions ? stemGroups(m_table) : std::vector<int>();
        numberRows(m_table, QString::fromUtf8(args.value("--prefix").value_or("B")), *start, step_,
                   first - 1, last - 1, m_companions ? &groups : nullptr);
        // The count ignores direction: first 3 and last 7 give 5, and so do first 7 and last 3.
        setSummary(QStringLiteral("%1 个文件已编号").arg(qAbs(last - first) + 1));
    }

    void utf8(const Step &step)
    {
        const StepArguments args = argumentsOf(step);
        args.noPositional();
        Utf8Counts counts;
        std::optional<ZipNames> zip;
        try {
            const std::optional<QByteArray> zipPath = args.value("--zip");
            if (zipPath)
                zip = zipNamesFor(m_table, *zipPath);
            counts = convertNamesToUtf8(m_table, zip ? &*zip : nullptr);
        } catch (const ZipNamesError &error) {
            throw UsageError{QStringLiteral("utf8: %1").arg(error.message)};
        }
        // Without --folders any folder renames held by the table are dropped, so an earlier utf8
        // --folders plan does not carry into a later rename.
        if (!args.flag("--folders")) {
            m_table.setFolderRenames({});
            setSummary(utf8Summary(counts));
            return;
        }
        const Utf8FolderCounts folders = convertFoldersToUtf8(m_table, zip ? &*zip : nullptr);
        // Folder conversion needs to know where the list was loaded from; a list from --load-list
        // or none gives a usage error.
        if (folders.noLoadedFolder)
            throw UsageError{QStringLiteral("utf8: --folders 需要由 list 载入的列表: 不知道列表从哪个目录载入")};
        setSummary(utf8Summary(counts) + utf8FolderSummary(folders));
    }

    void rename(const Step &step)
    {
        const StepArguments args = argumentsOf(step);
        args.noPositional();
        // A dry run only checks, exactly as the check step would, and touches no file.
        if (args.flag("--dry-run"))
            runCheck(ApplyMode::Rename, {}, args.flag("--ordered"));
        else
            apply(ApplyMode::Rename, {}, QStringLiteral("换名"), args.flag("--ordered"));
    }

    void copy(const Step &step)
    {
        const StepArguments args = argumentsOf(step);
        args.noPositional();
        const QByteArray folder = args.required("--to");
        // The target must be an existing directory before anything is checked or copied.
        checkIsFolder(folder, "copy: --to");
        if (args.flag("--dry-run"))
            runCheck(ApplyMode::Copy, AddSlash(folder));
        else
            apply(ApplyMode::Copy, AddSlash(folder), QStringLiteral("改名另存"));
    }

    // A run always keeps its journal, so "zorvane undo" can take it back; without one it does not start.
    void apply(ApplyMode mode, const QByteArray &targetFolder, const QString &what, bool ordered = false)
    {
        // The journal is taken first: while another Zorvane holds it, its run is under way, not cut short.
        JournalWriter journal;
        QString reason;
        // Opening the journal at lastJournalPath also tells whether another process holds it,
        // which gets its own message.
        if (!journal.open(lastJournalPath(), &reason)) {
            if (journal.heldElsewhere())
                throw UsageError{QStringLiteral("另一个 Zorvane 正在运行(窗口或批处理), 请等它结束后再%1").arg(what)};
            throw UsageError{QStringLiteral("无法记录撤销信息, 没有%1: %2").arg(what, reason)};
        }
        // Its journal would replace the one of a run cut short, which could then never be undone.
        if (const std::optional<RunSummary> unfinished = unfinishedRun(lastJournalPath()))
            throw UsageError{QStringLiteral("上次的%1没有正常结束, 涉及 %2 个文件; 请先运行 zorvane undo 撤销它, 再%3")
                                     .arg(unfinished->kind == JournalKind::Rename ? QStringLiteral("换名")
                                                                                  : QStringLiteral("改名另存"))
                                     .arg(unfinished->files)
                                     .arg(what)};
        ApplyResult result;
        TerminalProgress progress(what, m_table.rowCount());
        // The folders a utf8 --folders step set to be renamed go after the files, once.
        FolderPass folders(mode == ApplyMode::Rename ? m_table.folderRenames() : QList<FolderRename>());
        // Cleared from the table at once, so a later rename step in the same chain does not repeat
        // them.
        m_table.setFolderRenames({});
        ApplyOptions options;
        options.journal = &journal;
        options.ordered = ordered;
        options.cancel = &interrupted;
        // No folder pass is given when it has no steps.
        options.folders = folders.steps() > 0 ? &folders : nullptr;
        try {
            if (m_companions)
                applyWithCompanions(m_table, mode, targetFolder, result, std::ref(progress), options);
            else
                ApplyNewNames(m_table, mode, targetFolder, result, std::ref(progress), options);
        } catch (const std::exception &error) {
            // The journal failed part way: the rows done so far are in the list and the journal.
            progress.finish();
            printError(exceptionText(error));
            m_rowsFailed = true;
        }
        progress.finish();
        // Paths in the table are updated for the folders actually renamed, so later steps and the
        // printed list see them.
        followFolderMoves(m_table, folders.renamed());
        // Row failures and folder failures are printed together and counted together in the
        // summary.
        const QStringList failures = result.failureLines + folders.failureLines();
        for (const QString &line : failures)
            writeAll(STDERR_FILENO, (line + u'\n').toUtf8());
        m_rowsFailed = m_rowsFailed || !failures.isEmpty();
        setSummary(summaryText(result.successCount) + (folders.steps() > 0 ? folderRunSummary(folders) : QString())
                   + QStringLiteral(", %1 个失败").arg(failures.size()));
    }

    // Reverses the last journaled run and updates the table to match what came back.
    void undo(const Step &step)
    {
        argumentsOf(step).noPositional();
        const QByteArray path = lastJournalPath();
        UndoResult result;
        TerminalProgress progress(QStringLiteral("撤销"));
        UndoControl control;
        control.cancel = &interrupted;
        // The first call switches the stage to megabytes read, rounding the length up: 3,145,729
        // bytes gives a total of 4, while progress counts whole megabytes read, rounded down.
        control.reading = [&progress, staged = false](qint64 read, qint64 length) mutable {
            constexpr qint64 megabyte = 1 << 20;
            if (!std::exchange(staged, true))
                progress.setStage(QStringLiteral("读取撤销记录(MB)"), int((length + megabyte - 1) / megabyte));
            progress(int(read / megabyte));
        };
        // The first call switches the stage to the undo steps and their total; later calls only
        // report how many are done.
        control.progress = [&progress, staged = false](int done, int steps) mutable {
            if (!std::exchange(staged, true))
                progress.setStage(QStringLiteral("撤销"), steps);
            progress(done);
        };
        const UndoStatus status = undoJournal(path, result, {}, control);
        progress.finish();
        switch (status) {
        // Busy is a usage error (status 2); nothing to undo and a changed journal both end quietly
        // with status 0 and no list printed.
        case UndoStatus::Busy:
            throw UsageError{QStringLiteral("undo: 撤销记录正被另一个 Zorvane 使用(窗口或批处理), 请稍后再撤销")};
        case UndoStatus::NothingToUndo:
        case UndoStatus::Changed:
            m_summary = QStringLiteral("没有可以撤销的操作");
            return;
        // Nothing restored prints the failures and fails the run.
        case UndoStatus::NothingRestored:
            for (const QString &line : result.failureLines)
                writeAll(STDERR_FILENO, (line + u'\n').toUtf8());
            m_rowsFailed = true;
            m_summary = nothingRestoredText(result);
            return;
        case UndoStatus::Undone:
            break;
        }
        for (const QString &line : result.failureLines)
            writeAll(STDERR_FILENO, (line + u'\n').toUtf8());
        m_rowsFailed = m_rowsFailed || !result.failureLines.isEmpty();
        // Names renamed back are restored in the table, and rows for removed copies are cleared,
        // so the printed list matches the disk.
        restoreNamesInList(m_table, result.renamedBack);
        clearUndoneCopies(m_table, result.copiesRemoved);
        // An interrupted undo says the rest can still be undone; a partial one reports what is
        // left; otherwise the count restored.
        m_summary = result.cancelled ? QStringLiteral("%1 个文件已恢复, 其余仍可撤销").arg(result.restored)
                : result.left > 0    ? partlyUndoneText(result)
                                     : QStringLiteral("撤销完成: %1 个文件已恢复").arg(result.restored);
    }

    void json(const Step &step)
    {
        argumentsOf(step).noPositional();
        // Only sets the output form; the list is printed after every step has run, so --json works
        // anywhere in the chain.
        m_json = true;
    }

    // Read before the first step (see run()).
    void companions(const Step &step)
    {
        // Only checks that no positional argument was given.
        argumentsOf(step).noPositional();
    }

    void loadList(const Step &step)
    {
        // The file is the step's first argument.
        const QByteArray file = step.arguments.value(0);
        RegularFile opened(file);
        if (!opened.isOpen())
            throw UsageError{QStringLiteral("--load-list: 无法打开 %1: %2").arg(text(file), opened.failure())};
        const std::optional<QByteArray> content = opened.readAll();
        if (!content)
            throw UsageError{QStringLiteral("--load-list: 无法读取 %1: %2").arg(text(file), opened.failure())};
        // readListFileText fills the table and returns problem text on failure, which becomes a
        // usage error naming the file.
        if (const std::optional<QString> problem = readListFileText(*content, m_table))
            throw UsageError{QStringLiteral("--load-list: %1: %2").arg(text(file), *problem)};
        m_table.renumber();
        setSummary(QStringLiteral("%1 个文件").arg(m_table.rowCount()));
    }

    void saveList(const Step &step)
    {
        const QByteArray file = step.arguments.value(0);
        // Creates or truncates the file; permissions 0666 are narrowed by the umask.
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0)
            throw UsageError{QStringLiteral("--save-list: 无法创建 %1: %2").arg(text(file), systemErrorText(errno))};
        const QByteArray content = listFileText(m_table);
        // One write call must take the whole content; a shorter write counts as failure, as does a
        // failing close.
        const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
        if (::close(fd) != 0 || !written)
            throw UsageError{QStringLiteral("--save-list: 无法写入 %1").arg(text(file))};
    }

    // Every step that reports through here turns list printing on, undoing an earlier export's off
    // switch.
    void setSummary(const QString &summary)
    {
        m_summary = summary;
        m_printList = true;
    }

    // Writes one line per row, JSON or tab-separated, to stdout.
    void printList()
    {
        QByteArray out;
        for (int row = 0; row < m_table.rowCount(); ++row) {
            if (m_json)
                out += jsonLine(row);
            else
                appendTabLine(out, row);
            out += '\n';
            // Output is flushed each time the buffer passes 1 MiB, so a large table does not build
            // one huge buffer.
            if (out.size() > (1 << 20)) {
                writeAll(STDOUT_FILENO, out);
                out.clear();
            }
        }
        writeAll(STDOUT_FILENO, out);
    }

    // Straight into the output, so that a line costs no text of its own.
    void appendTabLine(QByteArray &out, int row) const
    {
        // Sixteen bytes hold any int in decimal; row 0 is written as 1.
        char number[16];
        out.append(number, std::to_chars(number, number + sizeof number, row + 1).ptr - number);
        // Five tab-separated columns follow the number, then the new-extension field, eight fields
        // per line.
        for (int column : {ColOldName, ColNewName, ColExtension, ColFolder, ColResult}) {
            out += '\t';
            appendExactName(out, m_table.cellView(column, row));
        }
        out += '\t';
        out += newExtensionField(m_table.newExtension(row));
    }

    // Builds one object per row; Compact output keeps it on one line, so the output is one JSON
    // object per line.
    QByteArray jsonLine(int row) const
    {
        QJsonObject object;
        object.insert(QStringLiteral("number"), row + 1);
        object.insert(QStringLiteral("old"), exactName(m_table.cellView(ColOldName, row)));
        object.insert(QStringLiteral("new"), exactName(m_table.cellView(ColNewName, row)));
        object.insert(QStringLiteral("extension"), exactName(m_table.cellView(ColExtension, row)));
        object.insert(QStringLiteral("folder"), exactName(m_table.cellView(ColFolder, row)));
        object.insert(QStringLiteral("result"), exactName(m_table.cellView(ColResult, row)));
        // The newExtension key appears only when the row has a new extension.
        if (const std::optional<QByteArray> extension = m_table.newExtension(row))
            object.insert(QStringLiteral("newExtension"), exactName(*extension));
        // Only a failed row whose run knew why: the result text is the one failure text.
        if (const QString reason = m_table.failureReason(row); !reason.isEmpty())
            object.insert(QStringLiteral("reason"), reason);
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    }

    // The one table every step reads and changes, from the first load to the final print.
    FileTable m_table{};
    bool m_json = false;
    bool m_companions = false;
    // Whether the final list goes to stdout; set by setSummary, cleared by export.
    bool m_printList = false;
    // Once true it stays true, making the run's exit status 1.
    bool m_rowsFailed = false;
    int m_sheetFindings = 0; // what the last lookup's report found
    rules::RuleStack m_rules; // rule steps met since the last other step
    QString m_summary;
};

} // namespace

// With no argument after the program name this is never batch mode; otherwise the first argument
// must be a step word.
bool isBatchCommand(int argc, char **argv)
{
    if (argc < 2)
        return false;
    return isStepWord(QByteArray(argv[1]));
}

int run(int argc, char **argv)
{
    // The core application is created before parsing, so Qt services are ready for every step.
    QCoreApplication app(argc, argv);
    try {
        const std::vector<Step> steps = parseSteps(argc, argv);
        // Arguments are parsed and checked for the whole chain before any step runs, so a usage
        // error stops the run before any file is touched.
        checkArguments(steps);
        BatchRun batch;
        return batch.run(steps);
    } catch (const UsageError &error) {
        // Usage errors exit with 2, nothing-to-do errors with 1.
        printError(error.message);
        return 2;
    } catch (const NothingToDo &nothing) {
        printError(nothing.message);
        return 1;
    }
}

} // namespace zorvane::batch
