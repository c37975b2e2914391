/*
 * Turns the options of each batch rule step into a rules::RuleStack, and checks that stack by
 * compiling it. Each ruleStackOf function reads its rule's fields from StepArguments and throws a
 * UsageError for combinations the rule cannot take. It then wraps the rule with single; the recipe
 * step instead reads a whole stack from a file. checkRuleStack turns the first compile diagnostic
 * into a UsageError naming the step, the rule's place and the option.
 */
#include "rulesteps.h"

#include "gather/regularfile.h"
#include "naming/rules/recipe.h"

namespace zorvane::batch {

using namespace rules;

namespace {

QString textOf(const QByteArray &argument)
{
    return QString::fromUtf8(argument);
}

// An absent option gives the fallback. The allowed list grows while comparing, and the throw comes
// only after every name failed, so it lists them all: "--part stm" gives "--part 只能是
// stem|ext|name, 而不是 stm".
template<typename Choice>
Choice choice(const StepArguments &args, const char *option, std::initializer_list<std::pair<const char *, Choice>> choices,
              Choice fallback)
{
    const std::optional<QByteArray> value = args.value(option);
    if (!value)
        return fallback;
    QStringList allowed;
    for (const auto &[name, c] : choices) {
        if (*value == name)
            return c;
        allowed.append(QString::fromLatin1(name));
    }
    throw UsageError{QStringLiteral("%1 只能是 %2, 而不是 %3").arg(QLatin1String(option), allowed.join(u'|'), text(*value))};
}

Part partOf(const StepArguments &args)
{
    return choice<Part>(args, "--part", {{"stem", Part::Stem}, {"ext", Part::Extension}, {"name", Part::Name}}, Part::Stem);
}

// Negative values, such as "--at -2", are rejected here, before any rule sees them.
int count(const StepArguments &args, const char *option)
{
    const int n = args.integer(option, 0);
    if (n < 0)
        throw UsageError{QStringLiteral("%1 不能是负数").arg(QLatin1String(option))};
    return n;
}

// A stack holding just this rule, with the --from-new flag as the stack's second member.
RuleStack single(const StepArguments &args, Rule rule)
{
    return {{std::move(rule)}, args.flag("--from-new")};
}

// The option a rule's setting comes from, for messages.
QString optionOf(const QString &field)
{
    static const QList<std::pair<QString, QString>> options = {
            {QStringLiteral("find"), QStringLiteral("--find")},        {QStringLiteral("with"), QStringLiteral("--with")},
            {QStringLiteral("anchor"), QStringLiteral("--before/--after")}, {QStringLiteral("from"), QStringLiteral("--range")},
            {QStringLiteral("start"), QStringLiteral("--between")},    {QStringLiteral("end"), QStringLiteral("--between")},
            {QStringLiteral("refusedWith"), QStringLiteral("--refused")}, {QStringLiteral("overrides"), QStringLiteral("--override")}};
    for (const auto &[key, option] : options) {
        if (key == field)
            return option;
    }
    // A field with no entry comes back unchanged, so the message still names something.
    return field;
}

QByteArray readOptionFile(const QByteArray &path, const char *option)
{
    RegularFile file(path);
    // A file that did not open and a read that failed end in the same UsageError, carrying the
    // file's failure text.
    const std::optional<QByteArray> content = file.isOpen() ? file.readAll() : std::nullopt;
    if (!content)
        throw UsageError{QStringLiteral("%1: 无法读取 %2: %3").arg(QLatin1String(option), text(path), file.failure())};
    return *content;
}

} // namespace

RuleStack ruleStackOfReplace(const StepArguments &args)
{
    // With neither --first nor --last, every match is replaced (Which::All).
    if (args.flag("--first") && args.flag("--last"))
        throw UsageError{QStringLiteral("--first 和 --last 只能选一个")};
    ReplaceRule rule;
    rule.part = partOf(args);
    rule.find = textOf(args.required("--find"));
    // A missing --with gives an empty replacement, so the found text is removed.
    rule.with = textOf(args.value("--with").value_or(QByteArray()));
    rule.regex = args.flag("--regex");
    rule.ignoreCase = args.flag("--ignore-case");
    rule.which = args.flag("--first") ? ReplaceRule::Which::First
                 : args.flag("--last") ? ReplaceRule::Which::Last
                                       : ReplaceRule::Which::All;
    return single(args, rule);
}

RuleStack ruleStackOfCase(const StepArguments &args)
{
    CaseRule rule;
    rule.part = partOf(args);
    // choice's Lower fallback would apply only when --to is absent, and that case goes through
    // required first.
    if (!args.value("--to"))
        args.required("--to");
    rule.to = choice<CaseRule::To>(args, "--to",
                                   {{"lower", CaseRule::To::Lower},
                                    {"upper", CaseRule::To::Upper},
                                    {"title", CaseRule::To::Title},
                                    {"sentence", CaseRule::To::Sentence}},
                                   CaseRule::To::Lower);
    rule.keepCapitals = args.flag("--keep-capitals");
    return single(args, rule);
}

RuleStack ruleStackOfInsert(const StepArguments &args)
{
    InsertRule rule;
    rule.part = partOf(args);
    rule.text = textOf(args.required("--text"));
    // Counting the present options makes "none" and "two or more" the same error.
    const int ways = int(args.value("--at").has_value()) + int(args.value("--before").has_value())
                     + int(args.value("--after").has_value());
    if (ways != 1)
        throw UsageError{QStringLiteral("要给出 --at N、--before 文字 或 --after 文字 之一")};
    if (args.value("--at")) {
        rule.where = InsertRule::Where::At;
        // The position goes through count, so it is never negative; --from-end is read only with
        // --at.
        rule.position = count(args, "--at");
        rule.fromEnd = args.flag("--from-end");
    } else {
        rule.where = args.value("--before") ? InsertRule::Where::Before : InsertRule::Where::After;
        rule.anchor = textOf(*args.value(args.value("--before") ? "--before" : "--after"));
    }
    return single(args, rule);
}

RuleStack ruleStackOfRemove(const StepArguments &args)
{
    RemoveRule rule;
    rule.part = partOf(args);
    const int ways = int(args.value("--first").has_value()) + int(args.value("--last").has_value())
                     + int(args.value("--range").has_value()) + int(args.pair("--between").has_value());
    if (ways != 1)
        throw UsageError{QStringLiteral("要给出 --first N、--last N、--range I-J 或 --between A B 之一")};
    if (args.value("--first") || args.value("--last")) {
        rule.what = args.value("--first") ? RemoveRule::What::First : RemoveRule::What::Last;
        rule.count = count(args, args.value("--first") ? "--first" : "--last");
    } else if (const std::optional<QByteArray> range = args.value("--range")) {
        rule.what = RemoveRule::What::Range;
        // "3-5" gives from 3 and to 5. "3", "3-5-7" and "-3-5" do not split into two parts, and a
        // non-number end fails toInt; each of these gives the usage error.
        const QList<QByteArray> ends = range->split('-');
        bool fromOk = false, toOk = false;
        rule.from = ends.value(0).toInt(&fromOk);
        rule.to = ends.value(1).toInt(&toOk);
        if (ends.size() != 2 || !fromOk || !toOk)
            throw UsageError{QStringLiteral("--range 应写成 I-J (例如 3-5), 而不是 %1").arg(text(*range))};
    } else {
        rule.what = RemoveRule::What::Between;
        rule.start = textOf(args.pair("--between")->first);
        rule.end = textOf(args.pair("--between")->second);
    }
    return single(args, rule);
}

RuleStack ruleStackOfTidy(const StepArguments &args)
{
    TidyRule rule;
    rule.part = partOf(args);
    // Without any choice every kind of tidying is done.
    const bool chosen = args.flag("--trim") || args.flag("--collapse") || args.flag("--invisible")
                        || args.value("--refused");
    // Once any choice is given, only the given kinds run: "tidy --trim" trims and leaves the other
    // three off.
    rule.trim = !chosen || args.flag("--trim");
    rule.collapse = !chosen || args.flag("--collapse");
    rule.invisible = !chosen || args.flag("--invisible");
    rule.refused = !chosen || args.value("--refused");
    // "_" is the replacement whenever --refused is absent, which includes tidying with no choice
    // at all.
    rule.refusedWith = textOf(args.value("--refused").value_or("_"));
    return single(args, rule);
}

RuleStack ruleStackOfTranslit(const StepArguments &args)
{
    TranslitRule rule;
    rule.part = partOf(args);
    args.required("--to");
    rule.to = choice<TranslitRule::To>(
            args, "--to",
            {{"pinyin", TranslitRule::To::Pinyin}, {"latin", TranslitRule::To::Latin}, {"ascii", TranslitRule::To::Ascii}},
            TranslitRule::To::Pinyin);
    rule.tones = args.flag("--tones");
    rule.separate = args.flag("--separate");
    rule.capitalize = args.flag("--capitalize");
    if (const std::optional<QByteArray> file = args.value("--override"))
        rule.overrides = QString::fromUtf8(readOptionFile(*file, "--override")).split(u'\n');
    return single(args, rule);
}

RuleStack ruleStackOfRecipe(const StepArguments &args)
{
    const QByteArray path = args.required("--recipe");
    // With no stack, the recipe's problems are joined with "; " into one message.
    const RecipeRead read = readRecipe(readOptionFile(path, "--recipe"));
    if (!read.stack)
        throw UsageError{QStringLiteral("--recipe %1: %2").arg(text(path), read.problems.join(QStringLiteral("; ")))};
    return *read.stack;
}

void checkRuleStack(const QByteArray &step, const RuleStack &stack)
{
    // Only the first diagnostic is reported.
    const CompiledStack compiled = compileStack(stack);
    if (compiled.diagnostics.isEmpty())
        return;
    const StackDiagnostic &first = compiled.diagnostics.first();
    // The place is named only when the stack holds several rules, counted from 1: diagnostic rule
    // 0 gives "第 1 条规则 (type) ".
    const QString where = stack.rules.size() > 1 ? QStringLiteral("第 %1 条规则 (%2) ").arg(first.rule + 1).arg(typeName(stack.rules[first.rule]))
                                                 : QString();
    throw UsageError{QStringLiteral("%1: %2%3: %4")
                             .arg(text(step), where, optionOf(first.diagnostic.field), diagnosticText(first.diagnostic))};
}

} // namespace zorvane::batch
