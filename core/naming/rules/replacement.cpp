#include "replacement.h"

#include "casing.h"

namespace zorvane::rules {

namespace {

class ReplacementParser
{
public:
    // In namedCaptureGroups, index 0 stands for the whole match and unnamed groups are empty
    // strings, so a group's index equals its number.
    ReplacementParser(const QString &text, const QRegularExpression &expression)
        : m_text(text)
        , m_groups(expression.captureCount())
        , m_names(expression.namedCaptureGroups())
    {
    }

    ParsedReplacement run()
    {
        // Every handler advances m_at by at least one, so the loop always ends.
        while (m_at < m_text.size()) {
            const QChar c = m_text[m_at];
            if (c == u'$')
                dollar();
            else if (c == u'\\')
                backslash();
            else
                literal(QString(c), 1);
        }
        return std::move(m_result);
    }

private:
    void literal(const QString &text, int consumed)
    {
        QList<ReplacementPiece> &pieces = m_result.pieces;
        // Consecutive literal characters extend one Text piece: "ab-" is one piece, not three.
        if (pieces.isEmpty() || pieces.back().kind != ReplacementPiece::Kind::Text)
            pieces.append({ReplacementPiece::Kind::Text, {}, 0});
        pieces.back().text += text;
        m_at += consumed;
    }

    void dollar()
    {
        const int start = m_at;
        const QChar next = m_at + 1 < m_text.size() ? m_text[m_at + 1] : QChar();
        if (next == u'$')
            return literal(QStringLiteral("$"), 2);
        // Only ASCII digits count; any other digit after '$' falls through to the final error.
        if (next.isDigit() && next.unicode() < 0x80) {
            int end = m_at + 2;
            // At most two digits are read, so "$123" is group 12 followed by the text "3".
            if (end < m_text.size() && m_text[end].isDigit() && m_text[end].unicode() < 0x80)
                ++end; // $10 is group 10, never group 1 and a "0": write ${1}0 for that
            return group(m_text.mid(m_at + 1, end - m_at - 1).toInt(), start, end);
        }
        if (next == u'{') {
            // An unclosed "${" is reported over those two characters, and parsing goes on right
            // after them.
            const qsizetype close = m_text.indexOf(u'}', m_at + 2);
            if (close < 0) {
                fault(start, 2, QStringLiteral("${ 没有配对的 }"));
                m_at += 2;
                return;
            }
            const QString name = m_text.mid(m_at + 2, close - m_at - 2);
            bool isNumber = false;
            const int number = name.toInt(&isNumber);
            // toInt accepts signs, so "${+1}" and "${-1}" are treated as names rather than
            // numbers. "${01}" is group 1.
            if (isNumber && !name.startsWith(u'+') && !name.startsWith(u'-'))
                return group(number, start, int(close) + 1);
            // Index 0 is the whole match's empty name, so both a missing name and "${}" give index
            // ≤ 0 and an error.
            const qsizetype index = name.isEmpty() ? -1 : m_names.indexOf(name);
            if (index <= 0) {
                fault(start, int(close) + 1 - start, QStringLiteral("表达式中没有名为 \"%1\" 的组").arg(name));
                m_at = int(close) + 1;
                return;
            }
            return group(int(index), start, int(close) + 1);
        }
        fault(start, 1, QStringLiteral("$ 后应为组号、{组名} 或 $"));
        ++m_at;
    }

    void group(int number, int start, int end)
    {
        // Group 0, the whole match, is always accepted. A number above captureCount is reported
        // over the whole reference, and the parser skips past it either way.
        if (number > m_groups)
            fault(start, end - start, m_groups == 0 ? QStringLiteral("表达式中没有组, 不能引用组 %1").arg(number)
                                                     : QStringLiteral("表达式只有 %1 个组, 没有组 %2").arg(m_groups).arg(number));
        else
            m_result.pieces.append({ReplacementPiece::Kind::Group, {}, number});
        m_at = end;
    }

    void backslash()
    {
        using Kind = ReplacementPiece::Kind;
        const QChar next = m_at + 1 < m_text.size() ? m_text[m_at + 1] : QChar();
        // A backslash before any other letter stays text: "\n" gives a backslash and then 'n', not
        // a newline.
        static const QList<std::pair<char16_t, Kind>> switches = {{u'U', Kind::Upper},   {u'L', Kind::Lower},
                                                                  {u'E', Kind::EndCase}, {u'u', Kind::UpperNext},
                                                                  {u'l', Kind::LowerNext}};
        for (const auto &[letter, kind] : switches) {
            if (next == letter) {
                m_result.pieces.append({kind, {}, 0});
                m_at += 2;
                return;
            }
        }
        // "\\" gives one backslash and "\$" a literal dollar.
        if (next == u'\\' || next == u'$')
            return literal(QString(next), 2);
        // A trailing backslash, with nothing after it, is also kept as text.
        literal(QStringLiteral("\\"), 1); // any other backslash is text
    }

    void fault(int offset, int length, const QString &message)
    {
        m_result.diagnostics.append({QStringLiteral("with"), offset, length, message});
    }

    // A reference to the caller's text, so the parser must not outlive it; parseReplacement
    // finishes with it within one call.
    const QString &m_text;
    const int m_groups;
    const QStringList m_names;
    int m_at = 0;
    ParsedReplacement m_result;
};

// The case switches in force while a replacement is put together.
struct CaseState {
    // EndCase in both fields means no case change and nothing pending.
    ReplacementPiece::Kind mode = ReplacementPiece::Kind::EndCase;
    ReplacementPiece::Kind next = ReplacementPiece::Kind::EndCase;

    void add(QString &out, const QString &text)
    {
        if (text.isEmpty())
            return;
        QString cased = mode == ReplacementPiece::Kind::Upper   ? upperCase(text)
                        : mode == ReplacementPiece::Kind::Lower ? lowerCase(text)
                                                                : text;
        if (next == ReplacementPiece::Kind::UpperNext)
            cased = titleFirst(cased);
        else if (next == ReplacementPiece::Kind::LowerNext)
            cased = lowerFirst(cased);
        next = ReplacementPiece::Kind::EndCase;
        out += cased;
    }
};

} // namespace

ParsedReplacement parseReplacement(const QString &replacement, const QRegularExpression &expression)
{
    return ReplacementParser(replacement, expression).run();
}

QString expandReplacement(const QList<ReplacementPiece> &pieces, const QRegularExpressionMatch &match)
{
    using Kind = ReplacementPiece::Kind;
    QString out;
    CaseState state;
    for (const ReplacementPiece &piece : pieces) {
        switch (piece.kind) {
        case Kind::Text:
            state.add(out, piece.text);
            break;
        case Kind::Group:
            state.add(out, match.captured(piece.group));
            break;
        case Kind::Upper:
        case Kind::Lower:
        case Kind::EndCase:
            // Mode switches produce no text; they change how the following Text and Group pieces
            // are cased.
            state.mode = piece.kind;
            break;
        case Kind::UpperNext:
        case Kind::LowerNext:
            state.next = piece.kind;
            break;
        }
    }
    return out;
}

} // namespace zorvane::rules
