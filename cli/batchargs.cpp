/*
 * Cuts the batch command line into steps and reads each step's arguments against a table of the
 * options it accepts. parseSteps splits argv at every word the table knows, StepArguments sorts
 * one step's arguments into flags, single values, pairs and positionals, and checkArguments runs
 * every step's checks, rule stacks and list order before any step runs. A word that is no step is
 * compared with the step names by edit distance, so a typo is reported as a typo. Every error
 * leaves by throwing UsageError.
 */
#include "batchargs.h"

#include "rulesteps.h"

#include "list/displayname.h"
#include "list/filetable.h"

#include <algorithm>
#include <sys/stat.h>

namespace zorvane::batch {

namespace {

// How a step stands to the list: it loads one, works on the one loaded before it, or neither.
enum class ListUse {
    // Used by undo, --json and --companions, which neither load nor need a list.
    None,
    Loads,
    // Used by every step that reads or changes the loaded rows; checkArguments rejects it when no
    // earlier step loaded a list.
    Needs,
    // Used only by export: `export --out a.xlsx plate7/` loads, while `export --out a.xlsx` needs
    // a list.
    LoadsOrNeeds, // loads its own paths when given some, else works on the list before it
};

// The options each step takes, whether it takes other arguments (folders, files), how it uses the list,
// and a check of its option values that must pass before the first step runs. A rule step reads its
// options into rules (the same values the window's stack holds) and takes options with two values.
struct StepSpec {
    QList<QByteArray> flags;
    // Each takes the next argument as its value, verbatim, even when that argument starts with
    // "--".
    QList<QByteArray> valued;
    // When false, checkArguments calls noPositional, so any bare argument is an error.
    bool positional = false;
    ListUse list = ListUse::None;
    // Must throw UsageError for a bad value; what it returns is ignored.
    void (*checkValues)(const StepArguments &) = nullptr;
    // Non-null marks a rule step for isRuleStep and builds the step's stack from its arguments.
    rules::RuleStack (*rules)(const StepArguments &) = nullptr;
    // Each takes the next two arguments as its values.
    QList<QByteArray> paired = {};
};

// Runs sortColumn only for its UsageError on a bad --by; the column it returns is dropped.
void checkSortValues(const StepArguments &args)
{
    sortColumn(args);
}

void checkNumberValues(const StepArguments &args)
{
    numberStep(args);
}

// One entry per step, in the order --help lists them.
const QList<std::pair<QByteArray, StepSpec>> &stepTable()
{
    // Built once, on first use, and never changed, so the pointers specOf hands out stay valid for
    // the whole run. Entries written as {} accept no option, so any --option after them is
    // reported as unknown. --load-list and --save-list take a positional because parseSteps
    // already put their file name into the step's arguments.
    static const QList<std::pair<QByteArray, StepSpec>> table = {
        {"list", {{"--sub"}, {"--mask"}, true, ListUse::Loads}},
        {"sort", {{"--desc"}, {"--by"}, false, ListUse::Needs, checkSortValues}},
        {"number", {{}, {"--prefix", "--start", "--step", "--first", "--last"}, false, ListUse::Needs, checkNumberValues}},
        {"lookup",
         {{"--ignore-case", "--trim", "--with-ext", "--wells"}, {"--sheet-file", "--sheet", "--old", "--new"}, false, ListUse::Needs}},
        {"date", {{"--sort", "--mtime"}, {"--pattern", "--shift", "--model"}, false, ListUse::Needs}},
        {"utf8", {{"--folders"}, {"--zip"}, false, ListUse::Needs}},
        {"replace",
         {{"--regex", "--ignore-case", "--first", "--last", "--from-new"}, {"--find", "--with", "--part"}, false,
          ListUse::Needs, nullptr, ruleStackOfReplace}},
        {"case", {{"--keep-capitals", "--from-new"}, {"--to", "--part"}, false, ListUse::Needs, nullptr, ruleStackOfCase}},
        {"insert",
         {{"--from-end", "--from-new"}, {"--text", "--at", "--before", "--after", "--part"}, false, ListUse::Needs,
          nullptr, ruleStackOfInsert}},
        {"remove",
         {{"--from-new"}, {"--first", "--last", "--range", "--part"}, false, ListUse::Needs, nullptr,
          ruleStackOfRemove, {"--between"}}},
        {"tidy",
         {{"--trim", "--collapse", "--invisible", "--from-new"}, {"--refused", "--part"}, false, ListUse::Needs,
          nullptr, ruleStackOfTidy}},
        {"translit",
         {{"--tones", "--separate", "--capitalize", "--from-new"}, {"--to", "--override", "--part"}, false,
          ListUse::Needs, nullptr, ruleStackOfTranslit}},
        {"rules", {{}, {"--recipe"}, false, ListUse::Needs, nullptr, ruleStackOfRecipe}},
        {"check", {{"--ordered"}, {"--copy-to"}, false, ListUse::Needs}},
        {"rename", {{"--dry-run", "--ordered"}, {}, false, ListUse::Needs}},
        {"copy", {{"--dry-run"}, {"--to"}, false, ListUse::Needs}},
        {"export", {{"--sub"}, {"--out", "--mask"}, true, ListUse::LoadsOrNeeds}},
        {"undo", {}},
        {"--json", {}},
        {"--companions", {}},
        {"--load-list", {{}, {}, true, ListUse::Loads}},
        {"--save-list", {{}, {}, true, ListUse::Needs}},
    };
    return table;
}

// Linear search of the table. Only words that isStepWord accepted become steps in parseSteps,
// which is why checkArguments and ruleStackOf dereference the result without a check.
const StepSpec *specOf(const QByteArray &name)
{
    for (const auto &[stepName, spec] : stepTable()) {
        if (stepName == name)
            return &spec;
    }
    return nullptr;
}

// Typing mistakes: the optimal string alignment distance (a swap of two neighbours counts as one edit).
int editDistance(const QByteArray &a, const QByteArray &b)
{
    // d[i][j] is the distance between the first i bytes of a and the first j bytes of b. Row 0 and
    // column 0 hold the cost of inserting or deleting everything. The comparison is by bytes, so a
    // multi-byte UTF-8 character counts as several edits.
    std::vector<std::vector<int>> d(size_t(a.size()) + 1, std::vector<int>(size_t(b.size()) + 1));
    for (size_t i = 0; i <= size_t(a.size()); ++i)
        d[i][0] = int(i);
    for (size_t j = 0; j <= size_t(b.size()); ++j)
        d[0][j] = int(j);
    for (size_t i = 1; i <= size_t(a.size()); ++i) {
        for (size_t j = 1; j <= size_t(b.size()); ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Two neighbours swapped cost one edit. For "sotr" against "sort", plain edits give 2,
            // but this case reaches d[2][2] + 1 = 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[size_t(a.size())][size_t(b.size())];
}

bool pathExists(const QByteArray &path)
{
    struct stat st;
    // lstat, so a dangling symbolic link still counts as an existing path and is not taken for a
    // mistyped step.
    return lstat(path.constData(), &st) == 0;
}

QString unknownStepMessage(const QByteArray &word, const QByteArray &step)
{
    return QStringLiteral("未知步骤 %1; 是否想用 %2?").arg(text(word), QString::fromLatin1(step));
}

} // namespace

QString text(const QByteArray &argument)
{
    return exactName(argument);
}

bool isStepWord(const QByteArray &argument)
{
    return specOf(argument) != nullptr;
}

// Words shorter than 3 or longer than 12 bytes, and anything starting with '-', are never matched.
// Candidates are tried in table order after "sheet", and the first one close enough wins.
QByteArray likelyStep(const QByteArray &word)
{
    if (word.size() < 3 || word.size() > 12 || word.startsWith('-'))
        return {};
    const QByteArray lowered = word.toLower();
    QList<QByteArray> words = {"sheet"};
    for (const auto &entry : stepTable()) {
        if (!entry.first.startsWith('-'))
            words.append(entry.first);
    }
    for (const QByteArray &step : words) {
        // Short names allow one edit and longer ones two. "lsit" reaches "list" at distance 1, and
        // "renam" reaches "rename" at distance 1.
        const int allowed = step.size() <= 4 ? 1 : 2;
        if (editDistance(lowered, step) <= allowed)
            return step;
    }
    return {};
}

// Keeps a reference to step, so the object must not outlive it. Arguments are tested in this
// order: flag, paired, valued, unknown --option, the "--" escape, then positional. A lone "--" as
// the last argument ends up as a positional.
StepArguments::StepArguments(const Step &step, const QList<QByteArray> &flags, const QList<QByteArray> &valued,
                             const QList<QByteArray> &paired)
    : m_step(step)
{
    for (qsizetype i = 0; i < step.arguments.size(); ++i) {
        const QByteArray &argument = step.arguments[i];
        if (flags.contains(argument)) {
            m_flags.append(argument);
        } else if (paired.contains(argument)) {
            // Needs two more arguments. With [--between, A, B], i = 0 passes because 2 < 3, the
            // pair becomes (A, B), and the loop then ends at i = 3.
            if (i + 2 >= step.arguments.size())
                throw UsageError{QStringLiteral("%1: 选项 %2 后要有两个值").arg(text(step.name), text(argument))};
            // QHash::insert replaces an existing key, so a repeated option keeps only its last
            // values; the same holds for single values below.
            m_pairs.insert(argument, {step.arguments[i + 1], step.arguments[i + 2]});
            i += 2;
        } else if (valued.contains(argument)) {
            if (i + 1 >= step.arguments.size())
                throw UsageError{QStringLiteral("%1: 选项 %2 后缺少值").arg(text(step.name), text(argument))};
            m_values.insert(argument, step.arguments[++i]);
        } else if (argument.startsWith("--") && argument.size() > 2) {
            throw UsageError{QStringLiteral("%1: 未知选项 %2").arg(text(step.name), text(argument))};
        } else if (argument == "--" && i + 1 < step.arguments.size()) {
            m_positional.append(step.arguments[++i]);
        } else {
            // A mistyped step would otherwise read as an argument of the step before it, which then
            // complains about the mistyped step's options.
            if (const QByteArray meant = likelyStep(argument); !meant.isEmpty() && !pathExists(argument))
                throw UsageError{unknownStepMessage(argument, meant)};
            m_positional.append(argument);
        }
    }
}

std::optional<QByteArray> StepArguments::value(const char *name) const
{
    const auto it = m_values.constFind(name);
    return it == m_values.constEnd() ? std::nullopt : std::optional<QByteArray>(*it);
}

std::optional<std::pair<QByteArray, QByteArray>> StepArguments::pair(const char *name) const
{
    const auto it = m_pairs.constFind(name);
    return it == m_pairs.constEnd() ? std::nullopt : std::optional(*it);
}

QByteArray StepArguments::required(const char *name) const
{
    const std::optional<QByteArray> v = value(name);
    if (!v)
        throw UsageError{QStringLiteral("%1: 缺少选项 %2").arg(text(m_step.name), QLatin1String(name))};
    return *v;
}

void StepArguments::noPositional() const
{
    if (!m_positional.isEmpty())
        throw UsageError{QStringLiteral("%1: 多余的参数 %2").arg(text(m_step.name), text(m_positional.first()))};
}

// A value that QByteArray::toInt rejects throws instead of falling back. For example, "--start
// abc" throws here rather than returning fallback.
int StepArguments::integer(const char *name, int fallback) const
{
    const std::optional<QByteArray> v = value(name);
    if (!v)
        return fallback;
    bool ok = false;
    const int number = v->toInt(&ok);
    if (!ok)
        throw UsageError{QStringLiteral("%1: %2 需要整数, 而不是 %3").arg(text(m_step.name), QLatin1String(name), text(*v))};
    return number;
}

StepArguments argumentsOf(const Step &step)
{
    const StepSpec *spec = specOf(step.name);
    // A name missing from the table gets no options, so any --option given to it is reported as
    // unknown.
    return spec ? StepArguments(step, spec->flags, spec->valued, spec->paired) : StepArguments(step, {}, {});
}

bool isRuleStep(const QByteArray &name)
{
    const StepSpec *spec = specOf(name);
    return spec && spec->rules;
}

// Precondition: isRuleStep(step.name); otherwise rules is null. Messages from the builder gain a
// "step:" prefix unless they already start with it, so "缺少选项 --find" becomes "replace: 缺少选项
// --find".
rules::RuleStack ruleStackOf(const Step &step)
{
    try {
        return specOf(step.name)->rules(argumentsOf(step));
    } catch (const UsageError &error) {
        if (error.message.startsWith(text(step.name) + u':'))
            throw;
        throw UsageError{QStringLiteral("%1: %2").arg(text(step.name), error.message)};
    }
}

// For each step in command-line order: bare arguments, option values, rule stack, then list order.
// Once a step loads a list, listLoaded stays true. So "list a/ rename" passes, while "rename"
// alone or "undo rename" throws.
void checkArguments(const std::vector<Step> &steps)
{
    bool listLoaded = false;
    for (const Step &step : steps) {
        const StepSpec &spec = *specOf(step.name);
        const StepArguments args = argumentsOf(step);
        if (!spec.positional)
            args.noPositional();
        if (spec.checkValues)
            spec.checkValues(args);
        if (spec.rules)
            checkRuleStack(step.name, ruleStackOf(step));
        const bool loads = spec.list == ListUse::Loads
                           || (spec.list == ListUse::LoadsOrNeeds && !args.positional().isEmpty());
        const bool needs = spec.list == ListUse::Needs || (spec.list == ListUse::LoadsOrNeeds && !loads);
        if (needs && !listLoaded)
            throw UsageError{QStringLiteral("%1: 还没有文件列表, 请先用 list 或 --load-list 载入文件")
                                     .arg(text(step.name))};
        listLoaded = listLoaded || loads;
    }
}

int sortColumn(const StepArguments &args)
{
    static const QList<std::pair<QByteArray, int>> keys = {
        {"old", ColOldName}, {"new", ColNewName}, {"ext", ColExtension}, {"folder", ColFolder}};
    // The match is exact and case-sensitive, so "--by Old" is rejected.
    const QByteArray by = args.required("--by");
    for (const auto &[key, column] : keys) {
        if (key == by)
            return column;
    }
    throw UsageError{QStringLiteral("sort: --by 只能是 old、new、ext 或 folder, 而不是 %1").arg(text(by))};
}

int numberStep(const StepArguments &args)
{
    const int step = args.integer("--step", 1);
    // A step of 0 would give every row one name, and the dialog's step starts at 1 too.
    if (step < 1)
        throw UsageError{QStringLiteral("number: --step 至少为 1, 而不是 %1").arg(step)};
    return step;
}

// argv[0] is skipped, and an empty command line gives no steps. An argument after a step word
// belongs to that step until the next step word.
std::vector<Step> parseSteps(int argc, char **argv)
{
    std::vector<Step> steps;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (isStepWord(argument)) {
            steps.push_back({argument, {}});
            // The file name is taken even when it is a step word, so "--load-list list" reads a
            // file named list.
            if (argument == "--load-list" || argument == "--save-list") {
                if (i + 1 >= argc)
                    throw UsageError{QStringLiteral("选项 %1 后缺少文件名").arg(text(argument))};
                steps.back().arguments.append(QByteArray(argv[++i]));
            }
        } else if (steps.empty()) {
            // The first argument must be a step; otherwise the error names the closest step when
            // there is one.
            const QByteArray meant = likelyStep(argument);
            throw UsageError{meant.isEmpty() ? QStringLiteral("未知步骤 %1").arg(text(argument))
                                             : unknownStepMessage(argument, meant)};
        } else {
            steps.back().arguments.append(argument);
        }
    }
    return steps;
}

} // namespace zorvane::batch
