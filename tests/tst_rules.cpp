// The rename rules: one table of cases run through the list's model (the core stack, as the window
// applies it) and through the batch mode (the real program), with the same expected names; the
// replacement's diagnostics, recipes, the new extension in list files and the preview's marks.
#include "testhelpers.h"

#include "batchargs.h"
#include "list/displayname.h"
#include "list/filetablemodel.h"
#include "list/listfile.h"
#include "list/namediff.h"
#include "naming/rules/compiledrule.h"
#include "naming/rules/recipe.h"
#include "naming/rules/recipestore.h"
#include "naming/rules/rulestack.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace zorvane;
using namespace zorvane::rules;
using namespace zorvane::test;

namespace {

// Each rename rule is checked two ways on one shared table of cases: compiled and planned
// in-process into a FileTableModel, and run through the real executable with --json, with both
// expected to give the same name and outcome. Further tests pin where a broken replacement's
// diagnostic points, that the batch mode exits 2 before reading any list, and the three states of
// a new extension across the table, list files, text output, JSON and undo. Recipes are saved,
// reloaded and run; malformed or newer recipes are refused; and preview marks are checked in
// UTF-16 units. The two constants are the result-column texts some rows expect; a row with no
// outcome expects an empty result.
const QByteArray polyphone = resultText(RowOutcome::Polyphone);
const QByteArray empty = resultText(RowOutcome::RuleResultEmpty);

// The table: a batch step (its words), a file name, the name the rules give it, and the row's outcome.
// An override file, where a row needs one, holds 查=zha.
void addCases()
{
    // The step holds batch words, so each row can be split into a rule stack in-process or passed
    // as program arguments unchanged.
    QTest::addColumn<QByteArrayList>("step");
    QTest::addColumn<QString>("old");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QByteArray>("outcome");
    // The outcome defaults to an empty QByteArray. The model test then expects an empty result
    // cell, and the batch test expects no "result" key, which reads back as an empty string.
    const auto row = [](const char *name, QByteArrayList step, const QString &old, const QString &expected,
                        const QByteArray &outcome = {}) {
        QTest::newRow(name) << step << old << expected << outcome;
    };
    // replace
    row("replace/captures", {"replace", "--find", "^IMG_(\\d+)$", "--with", "Trip_$1", "--regex"}, "IMG_0042.JPG", "Trip_0042.JPG");
    // Only the digits right after "v" match. The second "12" is preceded by a space, so it stays.
    row("replace/lookbehind", {"replace", "--find", "(?<=v)\\d+", "--with", "N", "--regex"}, "v12 12.txt", "vN 12.txt");
    row("replace/named groups", {"replace", "--find", "(?<y>\\d{4})-(?<m>\\d\\d)", "--with", "${m}.${y}", "--regex"},
        "2024-05 report.pdf", "05.2024 report.pdf");
    row("replace/$0", {"replace", "--find", "\\d+", "--with", "[$0]", "--regex"}, "a12b3.txt", "a[12]b[3].txt");
    // ${1}0 is group 1 followed by a literal 0, not group 10. With --first, "a5b6" becomes
    // "a50b6", and 6 is left alone.
    row("replace/${1}0", {"replace", "--find", "(\\d)", "--with", "${1}0", "--regex", "--first"}, "a5b6.txt", "a50b6.txt");
    // \U uppercases up to \E. The "-" after \E stays literal, and the underscore disappears
    // because it was part of the match.
    row("replace/\\U$1", {"replace", "--find", "^([a-z]+)_", "--with", "\\U$1\\E-", "--regex"}, "draft_notes.md", "DRAFT-notes.md");
    row("replace/\\u\\L", {"replace", "--find", "(\\w+)", "--with", "\\u\\L$1", "--regex"}, "hELLO wORLD.txt", "Hello World.txt");
    row("replace/\\p{Han}", {"replace", "--find", "\\p{Han}+", "--with", "X", "--regex"}, "报告2024final.doc", "X2024final.doc");
    // x* matches empty text before each character and at the end of the stem. The three characters
    // of "abc" give four insertions, and the extension is not touched.
    row("replace/empty match", {"replace", "--find", "x*", "--with", "-", "--regex"}, "abc.txt", "-a-b-c-.txt");
    row("replace/first", {"replace", "--find", "a", "--with", "o", "--first"}, "banana.txt", "bonana.txt");
    // Matches are taken left to right without overlap. In "aaa" the only match is at 0, so --last
    // replaces that one and gives "Xa", not "aX".
    row("replace/last of aaa", {"replace", "--find", "aa", "--with", "X", "--last"}, "aaa.txt", "Xa.txt");
    // Without --regex the replacement is literal text, so $1 and \U are inserted as they are.
    row("replace/plain takes $1 as text", {"replace", "--find", "a", "--with", "$1\\U"}, "cat.txt", "c$1\\Ut.txt");
    row("replace/ignore case", {"replace", "--find", "img", "--with", "pic", "--ignore-case"}, "IMG_1.jpg", "pic_1.jpg");
    // The first "e" carries a combining acute and forms one cluster with it, so only the
    // standalone "e" matches.
    row("replace/never half a cluster", {"replace", "--find", "e", "--with", "E"}, QStringLiteral("cafe\u0301 e.txt"),
        QStringLiteral("cafe\u0301 E.txt"));
    row("replace/extension", {"replace", "--find", "JPEG", "--with", "jpg", "--part", "ext"}, "a.JPEG", "a.jpg");
    // With --part name the pattern sees stem and extension together, so ".tar.gz$" can span the
    // dot that divides them.
    row("replace/whole name", {"replace", "--find", "\\.tar\\.gz$", "--with", ".tgz", "--regex", "--part", "name"},
        "src.tar.gz", "src.tgz");
    // case
    row("case/apostrophes", {"case", "--to", "title"}, "won't stop, it's fine.txt", "Won't Stop, It's Fine.txt");
    // With --keep-capitals, an all-capital word such as NASA or IV stays as it is. The next row
    // shows that without the option it is title-cased like any other word.
    row("case/acronym kept", {"case", "--to", "title", "--keep-capitals"}, "NASA launch report.pdf", "NASA Launch Report.pdf");
    row("case/acronym titled", {"case", "--to", "title"}, "NASA launch.pdf", "Nasa Launch.pdf");
    row("case/roman numerals", {"case", "--to", "title", "--keep-capitals"}, "chapter IV draft.txt", "Chapter IV Draft.txt");
    // A word starts after "_", "-", "." and after Han characters, so "v2" becomes "V2" and the Han
    // text is passed through.
    row("case/separators", {"case", "--to", "title"}, "my_file_名称-draft.v2.txt", "My_File_名称-Draft.V2.txt");
    // Uppercasing "ß" gives "SS", so the stem grows by one character.
    row("case/straße", {"case", "--to", "upper"}, "straße.txt", "STRASSE.txt");
    row("case/final sigma", {"case", "--to", "lower"}, "ΟΔΟΣ.txt", "οδος.txt");
    row("case/chinese untouched", {"case", "--to", "upper"}, "报告report.txt", "报告REPORT.txt");
    row("case/sentence", {"case", "--to", "sentence"}, "HELLO WORLD. BYE now.txt", "Hello world. Bye now.txt");
    row("case/extension", {"case", "--to", "lower", "--part", "ext"}, "REPORT.PDF", "REPORT.pdf");
    // insert and remove count grapheme clusters
    row("insert/chinese", {"insert", "--text", "_", "--at", "5"}, "2024年报告.txt", "2024年_报告.txt");
    // Counting from the end, the thumbs-up with its skin-tone modifier is one cluster. The "-"
    // therefore goes before both code points.
    row("insert/from end", {"insert", "--text", "-", "--at", "1", "--from-end"}, "a👍🏽.txt", "a-👍🏽.txt");
    row("insert/after", {"insert", "--text", "x", "--after", "_"}, "IMG_1.jpg", "IMG_x1.jpg");
    // A position past the end is clamped to the end of the stem.
    row("insert/past the end", {"insert", "--text", "!", "--at", "99"}, "ab.txt", "ab!.txt");
    // One cluster removes the emoji together with its modifier, not just its first code point.
    row("remove/emoji", {"remove", "--first", "1"}, "👍🏽ok.txt", "ok.txt");
    row("remove/nfd", {"remove", "--last", "1"}, QStringLiteral("cafe\u0301.txt"), "caf.txt");
    // A range is 1-based and inclusive here: 5-5 removes 年, the fifth cluster. Insert --at 5 puts
    // text after that same cluster.
    row("remove/range", {"remove", "--range", "5-5"}, "2024年报告.txt", "2024报告.txt");
    // --between removes the text inside the delimiters and keeps the delimiters.
    row("remove/between", {"remove", "--between", "(", ")"}, "photo (copy).jpg", "photo ().jpg");
    // Removing 10 clusters from the 7-character whole name leaves nothing. The row keeps its old
    // name and takes the empty-result outcome, and the batch test then expects exit code 1.
    row("remove/empty result", {"remove", "--first", "10", "--part", "name"}, "abc.txt", "abc.txt", empty);
    // tidy and transliteration
    row("tidy/all", {"tidy"}, QStringLiteral(" a\u3000\u3000b\u200b:c\u00a0.txt"), "a b_c.txt");
    // A zero-width joiner inside the family emoji is kept, while the stray one after "x" is
    // removed.
    row("tidy/emoji joiner kept", {"tidy"}, QStringLiteral("👨\u200d👩\u200d👧 x\u200d.txt"), QStringLiteral("👨\u200d👩\u200d👧 x.txt"));
    // With only --refused given, the refused colon becomes "-" and the double space is left as it
    // is.
    row("tidy/refused only", {"tidy", "--refused", "-"}, "a:b  c.txt", "a-b  c.txt");
    row("translit/separate", {"translit", "--to", "pinyin", "--separate"}, "张三.jpg", "zhang san.jpg");
    row("translit/capitalize", {"translit", "--to", "pinyin", "--capitalize"}, "张三.jpg", "ZhangSan.jpg");
    row("translit/tones", {"translit", "--to", "pinyin", "--tones", "--separate"}, "张三.jpg", "zhāng sān.jpg");
    // A polyphone still gets a name, and its row is flagged with the polyphone outcome.
    row("translit/polyphone", {"translit", "--to", "pinyin", "--separate"}, "重庆.jpg", "chong qing.jpg", polyphone);
    // Without --separate the syllables are joined. The override file's reading for 查 takes the
    // place of the default one.
    row("translit/override", {"translit", "--to", "pinyin", "--override", "OVERRIDE"}, "查理.jpg", "zhali.jpg");
    row("translit/latin", {"translit", "--to", "latin"}, "Москва.txt", "Moskva.txt");
    row("translit/ascii", {"translit", "--to", "ascii"}, "Crème brûlée.txt", "Creme brulee.txt");
}

// The override file the table's OVERRIDE stands for, made once.
QByteArray overrideFile(const QByteArray &folder)
{
    // The file is rewritten on every call, so a row that names OVERRIDE twice gets the same
    // content each time.
    const QByteArray path = folder + "/override.txt";
    writeFile(folder, "override.txt", "查=zha\n");
    return path;
}

// The step is taken by value, and only words exactly equal to "OVERRIDE" are replaced, so the
// shared table rows stay untouched.
QByteArrayList withOverride(QByteArrayList step, const QByteArray &folder)
{
    for (QByteArray &word : step) {
        if (word == "OVERRIDE")
            word = overrideFile(folder);
    }
    return step;
}

// The name a row has after a rename: its new name (or old name) and its new (or old) extension.
QString nameAfter(const FileTable &table, int row)
{
    // An empty new-name cell means the stem is unchanged, so the old name is used. targetExtension
    // already resolves to the new or the old extension.
    const QByteArray stem = table.cell(ColNewName, row).isEmpty() ? table.cell(ColOldName, row) : table.cell(ColNewName, row);
    return QString::fromUtf8(stem + table.targetExtension(row).toByteArray());
}

struct Run {
    // The default of -1, with empty output, is what a timed-out run returns. Any expected exit
    // code therefore fails.
    int exitCode = -1;
    QByteArray out, err;
};

Run runZorvane(const QByteArrayList &arguments)
{
    QProcess process;
    QStringList texts;
    // decodeName turns the byte paths into QStrings with the local file-name encoding, so
    // non-ASCII paths reach the program intact.
    for (const QByteArray &argument : arguments)
        texts.append(QFile::decodeName(argument));
    process.start(QStringLiteral(ZORVANE_EXECUTABLE), texts);
    // After 60 seconds without an exit, the default Run is returned, not partial output.
    if (!process.waitForFinished(60000))
        return {};
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

RuleStack stackOfStep(const QByteArrayList &words)
{
    // The first word names the rule and the rest are its options. The list must not be empty,
    // because front() is called on it.
    batch::Step step{words.front(), words.mid(1)};
    return batch::ruleStackOf(step);
}

} // namespace

class TestRules : public QObject
{
    Q_OBJECT

private slots:
    // Both data functions call addCases, so the model path and the executable are held to
    // identical rows.
    void modelGivesTheTablesNames_data() { addCases(); }
    void modelGivesTheTablesNames();
    void batchGivesTheTablesNames_data() { addCases(); }
    void batchGivesTheTablesNames();
    void stackAppliesInOrder();
    void replacementFaultsArePlaced_data();
    void replacementFaultsArePlaced();
    void invalidExpressionExitsBeforeReading();
    void newExtensionStates();
    void recipeRoundTrip();
    void newerRecipeRefused();
    void recipeFaultsNamePlaces();
    void marksByCluster_data();
    void marksByCluster();
};

void TestRules::modelGivesTheTablesNames()
{
    QFETCH(QByteArrayList, step);
    QFETCH(QString, old);
    QFETCH(QString, expected);
    QFETCH(QByteArray, outcome);
    // The folder holds only the override file. The model's "/photos/" path is never touched on
    // disk.
    QTemporaryDir folder;
    FileTableModel model;
    model.fillGrid({"/photos/" + old.toUtf8()});

    const CompiledStack stack = compileStack(stackOfStep(withOverride(step, folder.path().toUtf8())));
    // Every table row is valid input, so any diagnostic here means the step failed to compile.
    QVERIFY(stack.diagnostics.isEmpty());
    FileTable table = model.table();
    // The plan is written into a copy of the table, which is then handed back to the model with
    // the range of changed columns, as the window does.
    takePlan(table, planRules(table, stack));
    model.takeChangedTable(std::move(table), ColNewName, ColResult);

    QCOMPARE(nameAfter(model.table(), 0), expected);
    QCOMPARE(model.table().cell(ColResult, 0), outcome);
}

void TestRules::batchGivesTheTablesNames()
{
    QFETCH(QByteArrayList, step);
    QFETCH(QString, old);
    QFETCH(QString, expected);
    QFETCH(QByteArray, outcome);
    TempTree tree;
    writeFile(tree.path(), "files/" + old.toUtf8(), "x");

    const Run run = runZorvane(QByteArrayList{"--json", "list", tree.path() + "/files"} + withOverride(step, tree.path()));

    // Only the empty-result row makes the batch exit 1. Every other row, including a polyphone,
    // exits 0.
    QCOMPARE(run.exitCode, outcome == empty ? 1 : 0);
    // The folder holds one file, so the output is a single JSON object line.
    const QJsonObject row = QJsonDocument::fromJson(run.out.trimmed()).object();
    // names in the batch mode's output are in their exact form
    const auto field = [&row](const char *key) { return *nameFromExactForm(QByteArrayView(row.value(key).toString().toUtf8())); };
    const QByteArray stem = field("new").isEmpty() ? field("old") : field("new");
    // "newExtension" appears only when the extension changes. Otherwise the original extension
    // completes the name.
    const QByteArray extension = row.contains("newExtension") ? field("newExtension") : field("extension");
    QCOMPARE(QString::fromUtf8(stem + extension), expected);
    QCOMPARE(row.value("result").toString().toUtf8(), outcome);
}

// Rule steps in a row are one stack: each rule works on what the one before left.
void TestRules::stackAppliesInOrder()
{
    TempTree tree;
    writeFile(tree.path(), "f/IMG_0042.JPG", "x");
    writeFile(tree.path(), "f/IMG_0043.JPG", "y");
    // Trace for IMG_0042.JPG: replace gives "trip 0042", title case gives "Trip 0042", insert at 0
    // gives "2024 Trip 0042", and the lowered extension gives ".jpg".
    const Run run = runZorvane({"list", tree.path() + "/f", "replace", "--find", "^IMG_(\\d+)$", "--with", "trip $1",
                                "--regex", "case", "--to", "title", "insert", "--text", "2024 ", "--at", "0", "case",
                                "--to", "lower", "--part", "ext", "rename"});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(exists(tree.path() + "/f/2024 Trip 0042.jpg"));
    QVERIFY(exists(tree.path() + "/f/2024 Trip 0043.jpg"));
    const QByteArrayList lines = run.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    // the seventh column: the new extension
    QVERIFY2(lines[0].endsWith("\t成功\t.jpg"), lines[0].constData());
}

void TestRules::replacementFaultsArePlaced_data()
{
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("with");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("length");
    // Offsets and lengths are in the failing field, 0-based. In "x$10", the reference "$10" starts
    // at 1 with length 3, showing that $10 is read as group 10, not as $1 and "0". An unclosed
    // "${" covers only those two characters, and a pattern error at the end of "ab(c" is reported
    // at offset 4, just past the last character.
    QTest::newRow("$10 with one group") << "(a)" << "x$10" << "with" << 1 << 3;
    QTest::newRow("unknown name") << "(?<name>a)" << "${nme}" << "with" << 0 << 6;
    QTest::newRow("no group at all") << "a" << "$1" << "with" << 0 << 2;
    QTest::newRow("lone dollar") << "(a)" << "ab$" << "with" << 2 << 1;
    QTest::newRow("unclosed brace") << "(a)" << "${1" << "with" << 0 << 2;
    QTest::newRow("bad expression") << "ab(c" << "" << "find" << 4 << 1;
}

void TestRules::replacementFaultsArePlaced()
{
    QFETCH(QString, find);
    QFETCH(QString, with);
    QFETCH(QString, field);
    QFETCH(int, offset);
    QFETCH(int, length);
    ReplaceRule rule;
    rule.find = find;
    rule.with = with;
    rule.regex = true;
    // A failed compile returns no rule and exactly one diagnostic, naming the field it belongs to.
    const Compilation c = compile(rule);
    QVERIFY(!c.rule);
    QCOMPARE(c.diagnostics.size(), 1);
    QCOMPARE(c.diagnostics[0].field, field);
    QCOMPARE(c.diagnostics[0].offset, offset);
    QCOMPARE(c.diagnostics[0].length, length);
}

void TestRules::invalidExpressionExitsBeforeReading()
{
    TempTree tree;
    writeFile(tree.path(), "f/a.txt", "x");
    // the list is never read: a folder that does not exist is not reached
    const Run run = runZorvane({"list", tree.path() + "/f", "replace", "--find", "a(b", "--with", "x", "--regex",
                                "rename", "list", tree.path() + "/missing"});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains("replace: --find: 第 4 个字符处"), run.err.constData());
    QVERIFY(run.out.isEmpty());
    QVERIFY(exists(tree.path() + "/f/a.txt"));
    // A replacement that refers to a missing group also exits 2, and its message points at
    // character 1 of --with.
    const Run reference = runZorvane({"list", tree.path() + "/f", "replace", "--find", "(a)", "--with", "$2", "--regex"});
    QCOMPARE(reference.exitCode, 2);
    QVERIFY2(reference.err.contains("replace: --with: 第 1 个字符处: 表达式只有 1 个组, 没有组 2"), reference.err.constData());
}

// Unchanged and removed are two states of the new extension, in the table, list files, the seventh
// column and --json.
void TestRules::newExtensionStates()
{
    TempTree tree;
    writeFile(tree.path(), "f/a.TXT", "a");
    writeFile(tree.path(), "f/b.txt", "b");
    writeFile(tree.path(), "f/c.old", "c");
    const QByteArray list = tree.path() + "/list.tsv";
    // Rows are sorted a, b, c. a.TXT lowers to .txt, b.txt lowers to itself and so stays
    // unchanged, and c.old lowers to itself and then loses "old", which leaves an empty extension.
    const Run run = runZorvane({"list", tree.path() + "/f", "sort", "--by", "old", "case", "--to", "lower", "--part",
                                "ext", "replace", "--find", "old", "--with", "", "--part", "ext", "--save-list", list});
    QCOMPARE(run.exitCode, 0);
    const QByteArrayList lines = run.out.trimmed().split('\n');
    // The last column is the new extension: ".txt" when changed, empty when unchanged, and "-"
    // when removed.
    QVERIFY(lines[0].endsWith("\t.TXT\t" + tree.path() + "/f/\t\t.txt"));
    QVERIFY(lines[1].endsWith("\t.txt\t" + tree.path() + "/f/\t\t"));
    QVERIFY(lines[2].endsWith("\t.old\t" + tree.path() + "/f/\t\t-"));

    FileTable table;
    // nullopt from readListFileText means the file was read with no problem.
    QCOMPARE(readListFileText(readFile(list), table), std::nullopt);
    QCOMPARE(table.newExtension(0), std::optional<QByteArray>(".txt"));
    QCOMPARE(table.newExtension(1), std::nullopt);
    // An empty string, unlike nullopt, means the extension is removed.
    QCOMPARE(table.newExtension(2), std::optional<QByteArray>(""));
    QCOMPARE(table.extensionShown(2), QByteArray(".old → (无)"));
    // Writing the read table again gives the saved bytes exactly, so all three states survive a
    // round trip.
    QCOMPARE(listFileText(table), readFile(list));

    const Run json = runZorvane({"--json", "--load-list", list, "rename"});
    QCOMPARE(json.exitCode, 0);
    const QByteArrayList rows = json.out.trimmed().split('\n');
    QCOMPARE(QJsonDocument::fromJson(rows[0]).object().value("newExtension").toString(), ".txt");
    // An unchanged extension has no JSON key, while a removed one has an empty string.
    QVERIFY(!QJsonDocument::fromJson(rows[1]).object().contains("newExtension"));
    QCOMPARE(QJsonDocument::fromJson(rows[2]).object().value("newExtension"), QJsonValue(""));
    // With its extension removed, c.old is renamed to plain "c".
    QVERIFY(exists(tree.path() + "/f/a.txt") && exists(tree.path() + "/f/c"));
    QVERIFY(!exists(tree.path() + "/f/c.old"));

    // Undo restores both the changed and the removed extension.
    const Run undo = runZorvane({"undo"});
    QCOMPARE(undo.exitCode, 0);
    QVERIFY(exists(tree.path() + "/f/a.TXT") && exists(tree.path() + "/f/c.old"));
}

// A recipe saved, read again by a new start (the store holds nothing else), and exported: the plan for
// 1,000 files is the same, and the batch mode's `rules --recipe` gives the same JSON plan.
void TestRules::recipeRoundTrip()
{
    RuleStack stack;
    ReplaceRule replace;
    replace.find = QStringLiteral("^IMG_(\\d+)");
    replace.with = QStringLiteral("\\L${1}_照片");
    replace.regex = true;
    CaseRule lower;
    lower.part = Part::Extension;
    InsertRule insert;
    insert.text = QStringLiteral("-");
    insert.position = 2;
    insert.fromEnd = true;
    TranslitRule translit;
    translit.overrides = {QStringLiteral("查=zha")};
    // The disabled transliteration must survive saving and loading, but it affects no plan. That
    // is why the step list below leaves it out.
    translit.enabled = false;
    stack.rules = {replace, lower, insert, translit};
    QCOMPARE(saveRecipe(QStringLiteral("相机 1"), stack), std::nullopt);
    QVERIFY(savedRecipes().contains(QStringLiteral("相机 1")));
    QString problem;
    const std::optional<RuleStack> loaded = loadRecipe(QStringLiteral("相机 1"), &problem);
    QVERIFY2(loaded, qPrintable(problem));
    QCOMPARE(*loaded, stack);

    TempTree tree;
    for (int i = 0; i < 1000; ++i)
        writeFile(tree.path(), "f/IMG_" + QByteArray::number(i) + (i % 2 ? ".JPG" : ".查.png"), {});
    FileTable table;
    const Run listed = runZorvane({"list", tree.path() + "/f", "sort", "--by", "old", "--save-list", tree.path() + "/l.tsv"});
    QCOMPARE(listed.exitCode, 0);
    QCOMPARE(readListFileText(readFile(tree.path() + "/l.tsv"), table), std::nullopt);
    // The copy is taken before any plan, so both stacks start from the same list.
    FileTable again = table;
    takePlan(table, planRules(table, compileStack(stack)));
    takePlan(again, planRules(again, compileStack(*loaded)));
    // Equal list text for 1,000 rows shows that the reloaded stack plans exactly as the original
    // one does.
    QCOMPARE(listFileText(again), listFileText(table));

    writeFile(tree.path(), "recipe.json", recipeJson(*loaded));
    const Run byRecipe = runZorvane({"--json", "--load-list", tree.path() + "/l.tsv", "rules", "--recipe",
                                     tree.path() + "/recipe.json", "check"});
    // These steps are the recipe's enabled rules written out by hand, so the two JSON outputs must
    // match byte for byte.
    const Run bySteps = runZorvane({"--json", "--load-list", tree.path() + "/l.tsv", "replace", "--find",
                                    "^IMG_(\\d+)", "--with", "\\L${1}_照片", "--regex", "case", "--to", "lower",
                                    "--part", "ext", "insert", "--text", "-", "--at", "2", "--from-end", "check"});
    QCOMPARE(byRecipe.exitCode, 0);
    QCOMPARE(byRecipe.out, bySteps.out);
    // Trace for IMG_1.JPG: replace gives "1_照片", and inserting "-" two clusters from the end gives
    // "1_-照片".
    QVERIFY2(byRecipe.out.contains("\"new\":\"1_-照片\""), byRecipe.out.left(300).constData());
    QVERIFY(deleteRecipe(QStringLiteral("相机 1")));
    // The store is empty once the recipe is deleted, which needs the store to have held only this
    // recipe.
    QVERIFY(savedRecipes().isEmpty());
}

void TestRules::newerRecipeRefused()
{
    const RecipeRead read = readRecipe(R"({"format": "zorvane-recipe", "version": 2, "rules": [{"type": "future"}]})");
    // The newer version is refused before the rules are read, so the unknown "future" type adds no
    // second problem.
    QVERIFY(!read.stack);
    QCOMPARE(read.problems, QStringList{QStringLiteral("配方的格式版本 2 比本程序能读的版本 1 新, 请先更新 Zorvane")});
}

void TestRules::recipeFaultsNamePlaces()
{
    const RecipeRead read = readRecipe(R"({"format": "zorvane-recipe", "version": 1, "rules": [
        {"type": "case", "to": "upper"},
        {"type": "replace", "find": "a", "flags": 3, "regex": "yes"},
        {"type": "rot13"}]})");
    QVERIFY(!read.stack); // never half read
    // Problems from every rule are gathered in one pass: rules[0] is valid, rules[1] gives two,
    // and rules[2] gives one. No stack is returned even though the first rule could be read.
    QCOMPARE(read.problems, (QStringList{QStringLiteral("rules[1].regex: 应为 true 或 false"),
                                         QStringLiteral("rules[1].flags: 未知的设置"),
                                         QStringLiteral("rules[2].type: 未知的规则类型 \"rot13\"")}));
    // Truncated JSON also gives no stack.
    QVERIFY(!readRecipe("{\"format\": \"zorvane-recipe\", \"vers").stack);
}

void TestRules::marksByCluster_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // Spans are in UTF-16 code units. In "a👍b" the emoji is 2 units and the modifier 2 more, so
    // the whole changed cluster gives start 1, length 4. The accent case marks "e" and its
    // combining mark, giving 3, 2.
    QTest::addColumn<QList<int>>("spans"); // start, length, ...
    QTest::newRow("prefix") << "IMG_0042" << "Trip_0042" << QList<int>{0, 4};
    QTest::newRow("case") << "report" << "Report" << QList<int>{0, 1};
    QTest::newRow("emoji changed whole") << "a👍b" << "a👍🏽b" << QList<int>{1, 4};
    QTest::newRow("nfd accent") << QStringLiteral("cafe") << QStringLiteral("cafe\u0301") << QList<int>{3, 2};
    QTest::newRow("same") << "照片" << "照片" << QList<int>{};
}

void TestRules::marksByCluster()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QList<int>, spans);
    QList<int> flat;
    for (const EscapeSpan &span : changedSpans(before, after))
        flat << int(span.start) << int(span.length);
    QCOMPARE(flat, spans);
}

QTEST_GUILESS_MAIN(TestRules)
#include "tst_rules.moc"
