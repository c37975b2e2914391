#include "batchargs.h"

#include "list/displayname.h"

namespace zorvane::batch {

namespace {

const QList<QByteArray> &stepNames()
{
    static const QList<QByteArray> names = {"list", "number", "lookup", "check", "rename", "copy", "export", "undo", "utf8"};
    return names;
}

const QList<QByteArray> &globalOptions()
{
    static const QList<QByteArray> options = {"--json", "--load-list", "--save-list"};
    return options;
}

// The options each step takes, and whether it takes other arguments (folders, a file).
struct StepSpec {
    QList<QByteArray> flags;
    QList<QByteArray> valued;
    bool positional = false;
};

const QHash<QByteArray, StepSpec> &stepSpecs()
{
    static const QHash<QByteArray, StepSpec> specs = {
        {"list", {{"--sub"}, {"--mask"}, true}},
        {"number", {{}, {"--prefix", "--start", "--step", "--first", "--last"}}},
        {"lookup", {{"--ignore-case", "--trim", "--with-ext"}, {"--sheet-file", "--sheet", "--old", "--new"}}},
        {"check", {{}, {"--copy-to"}}},
        {"rename", {{"--dry-run", "--ordered"}, {}}},
        {"copy", {{"--dry-run"}, {"--to"}}},
        {"export", {{"--sub"}, {"--out", "--mask"}, true}},
        {"undo", {}},
        {"utf8", {{}, {"--zip"}}},
        {"--json", {}},
        {"--load-list", {{}, {}, true}},
        {"--save-list", {{}, {}, true}},
    };
    return specs;
}

} // namespace

QString text(const QByteArray &argument)
{
    return displayText(argument);
}

bool isStepWord(const QByteArray &argument)
{
    return stepNames().contains(argument) || globalOptions().contains(argument);
}

StepArguments::StepArguments(const Step &step, const QList<QByteArray> &flags, const QList<QByteArray> &valued)
    : m_step(step)
{
    for (qsizetype i = 0; i < step.arguments.size(); ++i) {
        const QByteArray &argument = step.arguments[i];
        if (flags.contains(argument)) {
            m_flags.append(argument);
        } else if (valued.contains(argument)) {
            if (i + 1 >= step.arguments.size())
                throw UsageError{QStringLiteral("%1: 选项 %2 后缺少值").arg(text(step.name), text(argument))};
            m_values.insert(argument, step.arguments[++i]);
        } else if (argument.startsWith("--") && argument.size() > 2) {
            throw UsageError{QStringLiteral("%1: 未知选项 %2").arg(text(step.name), text(argument))};
        } else {
            m_positional.append(argument == "--" && i + 1 < step.arguments.size() ? step.arguments[++i]
                                                                                : argument);
        }
    }
}

std::optional<QByteArray> StepArguments::value(const char *name) const
{
    const auto it = m_values.constFind(name);
    return it == m_values.constEnd() ? std::nullopt : std::optional<QByteArray>(*it);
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
    const StepSpec spec = stepSpecs().value(step.name);
    return StepArguments(step, spec.flags, spec.valued);
}

void checkArguments(const std::vector<Step> &steps)
{
    for (const Step &step : steps) {
        const StepArguments args = argumentsOf(step);
        if (!stepSpecs().value(step.name).positional)
            args.noPositional();
    }
}

std::vector<Step> parseSteps(int argc, char **argv)
{
    std::vector<Step> steps;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (isStepWord(argument)) {
            steps.push_back({argument, {}});
            if (argument == "--load-list" || argument == "--save-list") {
                if (i + 1 >= argc)
                    throw UsageError{QStringLiteral("选项 %1 后缺少文件名").arg(text(argument))};
                steps.back().arguments.append(QByteArray(argv[++i]));
            }
        } else if (steps.empty()) {
            throw UsageError{QStringLiteral("未知的步骤 %1").arg(text(argument))};
        } else {
            steps.back().arguments.append(argument);
        }
    }
    return steps;
}

} // namespace zorvane::batch
