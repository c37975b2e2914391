// The rename rules: 100,000 names through a stack of a regular-expression replace with captures, a
// Title case and an insert, against perl -pe applying the same substitutions to a file of the same
// names, in the same run.
#include "scenario.h"

#include "naming/rules/rulestack.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace zorvane::bench {

namespace {

constexpr int names = 100000;
constexpr int rounds = 5;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int rulesScenario()
{
    if (runShell("command -v perl > /dev/null") != 0) {
        std::fprintf(stderr, "perl is missing\n");
        return 2;
    }
    static const char *const places[] = {"holiday at the BEACH", "birthday party", "北京 trip day", "o'brien's garden"};
    PathList paths;
    QByteArray lines;
    for (int i = 0; i < names; ++i) {
        const QByteArray stem = "IMG_" + QByteArray::number(i).rightJustified(5, '0') + ' ' + places[i % 4];
        paths.append("/photos/" + stem + ".jpg");
        lines += stem + '\n';
    }
    QTemporaryDir dir;
    const QByteArray input = QFile::encodeName(dir.path()) + "/names.txt";
    QFile file(QString::fromUtf8(input));
    if (!file.open(QIODevice::WriteOnly) || file.write(lines) != lines.size())
        return 2;
    file.close();
    FileTable table;
    table.fillGrid(paths);

    rules::ReplaceRule replace;
    replace.find = QStringLiteral("^IMG_(\\d+) (.*)$");
    replace.with = QStringLiteral("$2 $1");
    replace.regex = true;
    rules::CaseRule title;
    title.to = rules::CaseRule::To::Title;
    rules::InsertRule insert;
    insert.text = QStringLiteral("2024 ");
    const rules::RuleStack stack{{replace, title, insert}, false};
    // The same three substitutions for perl, in characters (-CSD), words capitalised as \w+ finds them.
    const QByteArray perl = "perl -CSD -pe 's/^IMG_(\\d+) (.*)$/$2 $1/; s/(\\w+)/\\u\\L$1/g; s/^/2024 /' '" + input
                            + "' > '" + input + ".out'";

    rules::RulePlan plan;
    const auto runOurs = [&] {
        return secondsOf([&] {
            plan = rules::planRules(table, rules::compileStack(stack));
        });
    };
    const auto runPerl = [&] { return secondsOf([&] { runShell(perl); }); };
    runOurs(); // warms ICU's data and the caches; not counted
    runPerl();
    std::vector<double> ours, theirs, ratios;
    for (int round = 0; round < rounds; ++round) {
        const bool oursFirst = round % 2 == 0;
        const double first = oursFirst ? runOurs() : runPerl();
        const double second = oursFirst ? runPerl() : runOurs();
        const double o = oursFirst ? first : second, t = oursFirst ? second : first;
        ours.push_back(o);
        theirs.push_back(t);
        ratios.push_back(o / t);
        std::printf("round %d: rules %.3f s, perl -pe %.3f s\n", round + 1, o, t);
    }
    std::printf("e.g. %s -> %s\n", paths[3].constData(), plan.rows[3].newName.constData());
    std::printf("rules %.3f s, perl -pe %.3f s (medians of %d; load average %s, the machine is shared)\n",
                median(ours), median(theirs), rounds, loadAverage().constData());
    std::printf("rules ratio %.2f\n", median(ratios));
    return 0;
}

} // namespace

ZORVANE_BENCH_SCENARIO("rules", rulesScenario);

} // namespace zorvane::bench
