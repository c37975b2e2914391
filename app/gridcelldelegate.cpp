#include "gridcelldelegate.h"

#include "filegridview.h"
#include "gridheader.h"
#include "list/displayname.h"
#include "list/filetable.h"
#include "list/filetablemodel.h"

#include <QLineEdit>
#include <QPainter>
#include <limits>

namespace zorvane {

namespace {

// A name shown by its GBK reading stands out from names shown as they are: a blue that reads on the
// palette's background, light or dark.
QColor gbkReadingColour(const QPalette &palette)
{
    const QColor blue(0x00, 0x60, 0xb0);
    return palette.color(QPalette::Base).lightness() < 128 ? blue.lighter(180) : blue;
}

// An escape stands out from text shown as it is: the marked blue on a light box of its own, so that
// it reads as one mark also within a marked name, in the current cell and on a dark palette.
const QColor markedColour(0x00, 0x60, 0xb0);
const QColor escapeBackground(0xd8, 0xe6, 0xf6);
// What a preview of new names changes against the old name.
const QColor changedColour(0x80, 0x30, 0x00);
const QColor changedBackground(0xff, 0xe8, 0xb0);

// Draws text at the top left of rect on one line, each escape (or change) in the marked colour on a
// box of its own, the rest in pen.
void drawMarkedText(QPainter *painter, const QRect &rect, const QString &text, const EscapeSpans &escapes,
                    const QColor &pen, const QColor &marked = markedColour, const QColor &background = escapeBackground)
{
    const QFontMetrics metrics(painter->font());
    painter->save();
    painter->setClipRect(rect, Qt::IntersectClip);
    int x = rect.left();
    qsizetype done = 0;
    const auto drawPiece = [&](qsizetype start, qsizetype length, bool escape) {
        const QString piece = text.mid(start, length);
        const int width = metrics.horizontalAdvance(piece);
        const QRect box(x, rect.top(), width, metrics.height());
        if (escape)
            painter->fillRect(box, background);
        painter->setPen(escape ? marked : pen);
        painter->drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, piece);
        x += width;
    };
    for (const EscapeSpan &span : escapes) {
        if (span.start > done)
            drawPiece(done, span.start - done, false);
        drawPiece(span.start, span.length, true);
        done = span.start + span.length;
    }
    if (done < text.size())
        drawPiece(done, text.size() - done, false);
    painter->restore();
}

} // namespace

GridCellDelegate::GridCellDelegate(FileGridView *grid)
    : QStyledItemDelegate(grid)
    , m_grid(grid)
{
}

void GridCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    const QRect r = option.rect;
    const bool ordinary = index.column() == ColNewName;
    const bool current = ordinary && index == m_grid->currentIndex();
    const QPalette &pal = option.palette;
    if (ordinary) {
        painter->fillRect(r, current ? pal.highlight() : pal.base());
    } else {
        painter->fillRect(r, headerShade(r, pal));
    }
    if (index.column() == ColIndicator) {
        if (m_grid->showsIndicator() && index.row() == m_grid->currentIndex().row())
            painter->drawPixmap(r.left(), r.top() + (r.height() - m_grid->indicator().height()) / 2,
                                m_grid->indicator());
        return;
    }
    painter->setFont(option.font);
    QColor pen = pal.color(QPalette::Text);
    if (current)
        pen = pal.color(QPalette::HighlightedText);
    else if (index.data(FileTableModel::GbkReadingRole).toBool())
        pen = gbkReadingColour(pal);
    const QRect textRect = r.adjusted(2, 2, -1, 0);
    const QString text = index.data(Qt::DisplayRole).toString();
    const auto escapes = index.data(FileTableModel::EscapeSpansRole).value<EscapeSpans>();
    const auto changes = index.data(FileTableModel::ChangedSpansRole).value<EscapeSpans>();
    if (!changes.isEmpty() && escapes.isEmpty()) {
        drawMarkedText(painter, textRect, text, changes, pen, changedColour, changedBackground);
    } else if (escapes.isEmpty()) {
        painter->setPen(pen);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    } else {
        drawMarkedText(painter, textRect, text, escapes, pen);
    }
}

QWidget *GridCellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        line->setMaxLength(std::numeric_limits<int>::max());
    return editor;
}

void GridCellDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    // The view refreshes an open editor whenever its cell is announced as changed (a run, a
    // numbering); what the user typed there so far must stay.
    if (auto *line = qobject_cast<QLineEdit *>(editor); line && line->isModified())
        return;
    QStyledItemDelegate::setEditorData(editor, index);
}

} // namespace zorvane
