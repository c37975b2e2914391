/*
 * Converts rules to and from JSON objects and provides helpers that work on any Rule alternative.
 * Each enum travels as a short name from a name table. Each kind's toJson writes the shared
 * enabled and part keys plus its own, and ruleToJson adds "type". Reading starts in ruleFromJson,
 * which finds the alternative whose typeName matches. That kind's fromJson then reads through a
 * Fields object. Each read marks its key as seen, keeps the default when the key is missing, and
 * records a diagnostic for a value of the wrong kind. When Fields is destroyed, every key that was
 * never read becomes an "unknown setting" diagnostic.
 */
#include "rule.h"

#include <QJsonArray>

#include <initializer_list>
#include <utility>

namespace zorvane::rules {

namespace {

// Pairs of JSON name and enum value; the order here is the order in which the allowed names are
// listed in error messages.
template<typename E>
using Names = std::initializer_list<std::pair<const char *, E>>;

const Names<Part> partNames = {{"stem", Part::Stem}, {"ext", Part::Extension}, {"name", Part::Name}};
const Names<ReplaceRule::Which> whichNames = {
        {"all", ReplaceRule::Which::All}, {"first", ReplaceRule::Which::First}, {"last", ReplaceRule::Which::Last}};
const Names<CaseRule::To> caseNames = {{"lower", CaseRule::To::Lower},
                                       {"upper", CaseRule::To::Upper},
                                       {"title", CaseRule::To::Title},
                                       {"sentence", CaseRule::To::Sentence}};
const Names<InsertRule::Where> whereNames = {
        {"at", InsertRule::Where::At}, {"before", InsertRule::Where::Before}, {"after", InsertRule::Where::After}};
const Names<RemoveRule::What> whatNames = {{"first", RemoveRule::What::First},
                                           {"last", RemoveRule::What::Last},
                                           {"range", RemoveRule::What::Range},
                                           {"between", RemoveRule::What::Between}};
const Names<TranslitRule::To> translitNames = {
        {"pinyin", TranslitRule::To::Pinyin}, {"latin", TranslitRule::To::Latin}, {"ascii", TranslitRule::To::Ascii}};

// A linear search that returns an empty string for a value missing from the table.
template<typename E>
QString nameOf(Names<E> names, E value)
{
    for (const auto &[name, v] : names) {
        if (v == value)
            return QString::fromLatin1(name);
    }
    return {};
}

// Reads the keys of one rule's object; what it was not asked for, or got in the wrong kind, is a
// diagnostic naming the key.
class Fields
{
public:
    // Holds references, so the object and the diagnostics list must outlive the reader.
    Fields(const QJsonObject &object, QList<Diagnostic> &diagnostics)
        : m_object(object)
        , m_diagnostics(diagnostics)
    {
    }
    // Runs when fromJson returns, after all reads, so unknown-key diagnostics come after the ones
    // for wrong kinds.
    ~Fields()
    {
        for (auto it = m_object.begin(); it != m_object.end(); ++it) {
            if (!m_read.contains(it.key()))
                m_diagnostics.append({it.key(), -1, 0, QStringLiteral("未知的设置")});
        }
    }

    void read(const char *key, bool &value)
    {
        // A value of the wrong kind leaves the field at its default and only adds a diagnostic.
        if (const QJsonValue v = take(key); !v.isUndefined())
            v.isBool() ? void(value = v.toBool()) : wrong(key, "true 或 false");
    }
    void read(const char *key, QString &value)
    {
        if (const QJsonValue v = take(key); !v.isUndefined())
            v.isString() ? void(value = v.toString()) : wrong(key, "文本");
    }
    void read(const char *key, int &value)
    {
        if (const QJsonValue v = take(key); !v.isUndefined()) {
            // A non-number reads as -1 and fails. Accepted values are whole numbers from 0 to 1e9:
            // 3 passes, while 2.5, -1 and 2e9 are refused.
            const double d = v.toDouble(-1);
            v.isDouble() && d >= 0 && d <= 1e9 && d == int(d) ? void(value = int(d)) : wrong(key, "非负整数");
        }
    }
    void read(const char *key, QStringList &value)
    {
        const QJsonValue v = take(key);
        if (v.isUndefined())
            return;
        QStringList lines;
        // A non-array yields no elements here, so the isArray test below is what reports it.
        for (const QJsonValue &line : v.toArray()) {
            // One non-string element rejects the whole list, and the field keeps its earlier
            // value.
            if (!line.isString())
                return wrong(key, "文本的列表");
            lines.append(line.toString());
        }
        v.isArray() ? void(value = lines) : wrong(key, "文本的列表");
    }
    template<typename E>
    void read(const char *key, E &value, Names<E> names)
    {
        const QJsonValue v = take(key);
        if (v.isUndefined())
            return;
        // A non-string value reads as an empty string, matches no name and gets the same error.
        // For example, "part": "extension" is told to be one of stem, ext or name.
        for (const auto &[name, e] : names) {
            if (v.toString() == QLatin1String(name)) {
                value = e;
                return;
            }
        }
        QStringList allowed;
        for (const auto &entry : names)
            allowed.append(QString::fromLatin1(entry.first));
        m_diagnostics.append({QString::fromLatin1(key), -1, 0,
                              QStringLiteral("应为 %1 之一").arg(allowed.join(QStringLiteral("、")))});
    }
    void readCommon(bool &enabled, Part &part)
    {
        read("enabled", enabled);
        read("part", part, partNames);
    }

private:
    // The key is marked as read even when it is absent or of the wrong kind, so the destructor
    // does not also call it unknown.
    QJsonValue take(const char *key)
    {
        m_read.append(QString::fromLatin1(key));
        return m_object.value(QLatin1String(key));
    }
    void wrong(const char *key, const char *kind)
    {
        m_diagnostics.append({QString::fromLatin1(key), -1, 0, QStringLiteral("应为 %1").arg(QString::fromUtf8(kind))});
    }

    const QJsonObject &m_object;
    QList<Diagnostic> &m_diagnostics;
    // "type" starts out marked because ruleFromJson reads it, not this reader.
    QStringList m_read{QStringLiteral("type")};
};

QJsonObject common(bool enabled, Part part)
{
    return {{QStringLiteral("enabled"), enabled}, {QStringLiteral("part"), partName(part)}};
}

} // namespace

// Offsets count from 0 but are shown from 1; a negative offset gives the bare message.
QString diagnosticText(const Diagnostic &diagnostic)
{
    if (diagnostic.offset < 0)
        return diagnostic.message;
    return QStringLiteral("第 %1 个字符处: %2").arg(diagnostic.offset + 1).arg(diagnostic.message);
}

QString partName(Part part)
{
    return nameOf(partNames, part);
}

// The match is exact and case-sensitive, so "Stem" is not a part.
std::optional<Part> partFromName(const QString &name)
{
    for (const auto &[n, part] : partNames) {
        if (name == QLatin1String(n))
            return part;
    }
    return std::nullopt;
}

QJsonObject ReplaceRule::toJson() const
{
    QJsonObject o = common(enabled, part);
    o.insert(QStringLiteral("find"), find);
    o.insert(QStringLiteral("with"), with);
    o.insert(QStringLiteral("regex"), regex);
    o.insert(QStringLiteral("ignoreCase"), ignoreCase);
    o.insert(QStringLiteral("which"), nameOf(whichNames, which));
    return o;
}

ReplaceRule ReplaceRule::fromJson(const QJsonObject &object, QList<Diagnostic> &diagnostics)
{
    ReplaceRule r;
    Fields f(object, diagnostics);
    f.readCommon(r.enabled, r.part);
    f.read("find", r.find);
    f.read("with", r.with);
    f.read("regex", r.regex);
    f.read("ignoreCase", r.ignoreCase);
    f.read("which", r.which, whichNames);
    return r;
}

QJsonObject CaseRule::toJson() const
{
    QJsonObject o = common(enabled, part);
    o.insert(QStringLiteral("to"), nameOf(caseNames, to));
    o.insert(QStringLiteral("keepCapitals"), keepCapitals);
    return o;
}

CaseRule CaseRule::fromJson(const QJsonObject &object, QList<Diagnostic> &diagnostics)
{
    CaseRule r;
    Fields f(object, diagnostics);
    f.readCommon(r.enabled, r.part);
    f.read("to", r.to, caseNames);
    f.read("keepCapitals", r.keepCapitals);
    return r;
}

QJsonObject InsertRule::toJson() const
{
    QJsonObject o = common(enabled, part);
    o.insert(QStringLiteral("text"), text);
    o.insert(QStringLiteral("where"), nameOf(whereNames, where));
    o.insert(QStringLiteral("position"), position);
    o.insert(QStringLiteral("fromEnd"), fromEnd);
    o.insert(QStringLiteral("anchor"), anchor);
    return o;
}

InsertRule InsertRule::fromJson(const QJsonObject &object, QList<Diagnostic> &diagnostics)
{
    InsertRule r;
    Fields f(object, diagnostics);
    f.readCommon(r.enabled, r.part);
    f.read("text", r.text);
    f.read("where", r.where, whereNames);
    f.read("position", r.position);
    f.read("fromEnd", r.fromEnd);
    f.read("anchor", r.anchor);
    return r;
}

QJsonObject RemoveRule::toJson() const
{
    QJsonObject o = common(enabled, part);
    o.insert(QStringLiteral("what"), nameOf(whatNames, what));
    o.insert(QStringLiteral("count"), count);
    o.insert(QStringLiteral("from"), from);
    o.insert(QStringLiteral("to"), to);
    o.insert(QStringLiteral("start"), start);
    o.insert(QStringLiteral("end"), end);
    return o;
}

RemoveRule RemoveRule::fromJson(const QJsonObject &object, QList<Diagnostic> &diagnostics)
{
    RemoveRule r;
    Fields f(object, diagnostics);
    f.readCommon(r.enabled, r.part);
    f.read("what", r.what, whatNames);
    f.read("count", r.count);
    f.read("from", r.from);
    f.read("to", r.to);
    f.read("start", r.start);
    f.read("end", r.end);
    return r;
}

QJsonObject TidyRule::toJson() const
{
    QJsonObject o = common(enabled, part);
    o.insert(QStringLiteral("trim"), trim);
    o.insert(QStringLiteral("collapse"), collapse);
    o.insert(QStringLiteral("invisible"), invisible);
    o.insert(QStringLiteral("refused"), refused);
    o.insert(QStringLiteral("refusedWith"), refusedWith);
    return o;
}

TidyRule TidyRule::fromJson(const QJsonObject &object, QList<Diagnostic> &diagnostics)
{
    TidyRule r;
    Fields f(object, diagnostics);
    f.readCommon(r.enabled, r.part);
    f.read("trim", r.trim);
    f.read("collapse", r.collapse);
    f.read("invisible", r.invisible);
    f.read("refused", r.refused);
    f.read("refusedWith", r.refusedWith);
    return r;
}

QJsonObject TranslitRule::toJson() const
{
    QJsonObject o = common(enabled, part);
    o.insert(QStringLiteral("to"), nameOf(translitNames, to));
    o.insert(QStringLiteral("tones"), tones);
    o.insert(QStringLiteral("separate"), separate);
    o.insert(QStringLiteral("capitalize"), capitalize);
    // overrides is written as an array of strings, which is the form read("overrides") accepts.
    o.insert(QStringLiteral("overrides"), QJsonArray::fromStringList(overrides));
    return o;
}

TranslitRule TranslitRule::fromJson(const QJsonObject &object, QList<Diagnostic> &diagnostics)
{
    TranslitRule r;
    Fields f(object, diagnostics);
    f.readCommon(r.enabled, r.part);
    f.read("to", r.to, translitNames);
    f.read("tones", r.tones);
    f.read("separate", r.separate);
    f.read("capitalize", r.capitalize);
    f.read("overrides", r.overrides);
    return r;
}

QString typeName(const Rule &rule)
{
    // Names are picked by the variant index, so this order must follow the Rule alternatives. The
    // static_assert checks only their count, not their order. The same names are the JSON "type"
    // values read back by ruleOfType.
    static const char *const names[] = {"replace", "case", "insert", "remove", "tidy", "translit"};
    static_assert(std::size(names) == std::variant_size_v<Rule>);
    return QString::fromLatin1(names[rule.index()]);
}

bool isEnabled(const Rule &rule)
{
    return std::visit([](const auto &r) { return r.enabled; }, rule);
}

void setEnabled(Rule &rule, bool enabled)
{
    std::visit([enabled](auto &r) { r.enabled = enabled; }, rule);
}

Part partOf(const Rule &rule)
{
    return std::visit([](const auto &r) { return r.part; }, rule);
}

QJsonObject ruleToJson(const Rule &rule)
{
    // The alternative's own toJson writes its keys, and "type" is added afterwards.
    QJsonObject object = std::visit([](const auto &r) { return r.toJson(); }, rule);
    object.insert(QStringLiteral("type"), typeName(rule));
    return object;
}

namespace {

// Compile-time recursion over the alternatives. For each index it builds a default alternative
// only to ask its typeName; "tidy" matches at index 4, and reaching the variant's size ends with
// nothing.
template<std::size_t I = 0>
std::optional<Rule> ruleOfType(const QString &type, const QJsonObject &object, QList<Diagnostic> &diagnostics)
{
    if constexpr (I == std::variant_size_v<Rule>) {
        return std::nullopt;
    } else {
        using Alternative = std::variant_alternative_t<I, Rule>;
        if (typeName(Rule(std::in_place_index<I>)) == type)
            return Rule(Alternative::fromJson(object, diagnostics));
        return ruleOfType<I + 1>(type, object, diagnostics);
    }
}

} // namespace

std::optional<Rule> ruleFromJson(const QJsonObject &object, QList<Diagnostic> &diagnostics)
{
    // A missing or non-string type reads as "", which matches no kind. The object's keys are then
    // not checked at all, and the one diagnostic is the unknown type.
    const QString type = object.value(QStringLiteral("type")).toString();
    std::optional<Rule> rule = ruleOfType(type, object, diagnostics);
    if (!rule)
        diagnostics.append({QStringLiteral("type"), -1, 0,
                            QStringLiteral("未知的规则类型 \"%1\"").arg(type)});
    return rule;
}

} // namespace zorvane::rules
