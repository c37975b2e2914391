#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// A rename rule is a value: its kind and its settings, the same value the window's stack, a recipe
// file and a batch step hold. Each kind reads and writes itself as a JSON object (without its "type").
namespace zorvane::rules {

// What a rule works on: the name without its extension, the extension without its dot, or both.
enum class Part : quint8 { Stem, Extension, Name };

// A setting that is wrong, told where: the setting's key ("find", "with", "rules[2].regex"), the
// offset and length of the fault in its text (UTF-16 units; -1 when the whole setting is at fault),
// and what is wrong (UTF-8 Chinese).
struct Diagnostic {
    QString field;
    int offset = -1;
    int length = 0;
    QString message;
    friend bool operator==(const Diagnostic &, const Diagnostic &) = default;
};

struct ReplaceRule {
    enum class Which : quint8 { All, First, Last };
    bool enabled = true;
    Part part = Part::Stem;
    QString find;
    QString with;
    bool regex = false; // off: find and with are taken literally ($1 and \U are text)
    bool ignoreCase = false;
    Which which = Which::All;
    friend bool operator==(const ReplaceRule &, const ReplaceRule &) = default;
    QJsonObject toJson() const;
    static ReplaceRule fromJson(const QJsonObject &object, QList<Diagnostic> &diagnostics);
};

struct CaseRule {
    enum class To : quint8 { Lower, Upper, Title, Sentence };
    bool enabled = true;
    Part part = Part::Stem;
    To to = To::Lower;
    bool keepCapitals = false; // Title and Sentence leave words already all in capitals (NASA, IV)
    friend bool operator==(const CaseRule &, const CaseRule &) = default;
    QJsonObject toJson() const;
    static CaseRule fromJson(const QJsonObject &object, QList<Diagnostic> &diagnostics);
};

struct InsertRule {
    enum class Where : quint8 { At, Before, After };
    bool enabled = true;
    Part part = Part::Stem;
    QString text;
    Where where = Where::At;
    int position = 0;     // At: after this many characters (grapheme clusters)
    bool fromEnd = false; // At: counted from the end
    QString anchor;       // Before, After: the first match of this text
    friend bool operator==(const InsertRule &, const InsertRule &) = default;
    QJsonObject toJson() const;
    static InsertRule fromJson(const QJsonObject &object, QList<Diagnostic> &diagnostics);
};

struct RemoveRule {
    enum class What : quint8 { First, Last, Range, Between };
    bool enabled = true;
    Part part = Part::Stem;
    What what = What::First;
    int count = 1;        // First, Last: characters (grapheme clusters)
    int from = 1, to = 1; // Range: characters from..to counted from 1, both included
    QString start, end;   // Between: what lies between the first start and the next end goes
    friend bool operator==(const RemoveRule &, const RemoveRule &) = default;
    QJsonObject toJson() const;
    static RemoveRule fromJson(const QJsonObject &object, QList<Diagnostic> &diagnostics);
};

struct TidyRule {
    bool enabled = true;
    Part part = Part::Stem;
    bool trim = true;      // blanks at both ends go
    bool collapse = true;  // a run of blanks becomes one space
    bool invisible = true; // zero-width characters go, no-break spaces become spaces
    bool refused = true;   // characters a Windows or exFAT disk refuses, and control characters...
    QString refusedWith = QStringLiteral("_"); // ...become this
    friend bool operator==(const TidyRule &, const TidyRule &) = default;
    QJsonObject toJson() const;
    static TidyRule fromJson(const QJsonObject &object, QList<Diagnostic> &diagnostics);
};

struct TranslitRule {
    enum class To : quint8 { Pinyin, Latin, Ascii };
    bool enabled = true;
    Part part = Part::Stem;
    To to = To::Pinyin;
    bool tones = false;      // pinyin: with tone marks
    bool separate = false;   // pinyin: syllables separated by a space
    bool capitalize = false; // pinyin: each syllable capitalised
    QStringList overrides;   // pinyin: lines "查=zha", deciding the reading of a text
    friend bool operator==(const TranslitRule &, const TranslitRule &) = default;
    QJsonObject toJson() const;
    static TranslitRule fromJson(const QJsonObject &object, QList<Diagnostic> &diagnostics);
};

using Rule = std::variant<ReplaceRule, CaseRule, InsertRule, RemoveRule, TidyRule, TranslitRule>;

// A diagnostic as one line: its message and, where it has one, its place ("第 5 个字符处").
QString diagnosticText(const Diagnostic &diagnostic);

// The rule's kind as recipes and batch steps name it: replace, case, insert, remove, tidy, translit.
QString typeName(const Rule &rule);
bool isEnabled(const Rule &rule);
void setEnabled(Rule &rule, bool enabled);
Part partOf(const Rule &rule);

// The rule's settings with its "type".
QJsonObject ruleToJson(const Rule &rule);
// A rule from its JSON object; nothing when its type is unknown. Unknown keys and values of the wrong
// kind are diagnostics naming their key.
std::optional<Rule> ruleFromJson(const QJsonObject &object, QList<Diagnostic> &diagnostics);

// The words a setting's values go by, shared by recipes and batch options.
QString partName(Part part);
std::optional<Part> partFromName(const QString &name);

} // namespace zorvane::rules
