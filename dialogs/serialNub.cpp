#include "serialNub.h"

#include "fontfit.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStyle>

#include <algorithm>

namespace zorvane {

namespace {

// A spin box that lets any number be typed and brings it inside its bounds when the focus leaves:
// a value below the minimum becomes the minimum, one above the maximum the maximum, and a text
// that is not a whole number the minimum. A plain QSpinBox refuses the keystroke of a value above
// the maximum instead, leaving whatever was typed before it.
class BoundedSpinBox : public QSpinBox
{
public:
    BoundedSpinBox(int minimum, int maximum, int value, QWidget *parent)
        : QSpinBox(parent)
    {
        setRange(minimum, maximum);
        setValue(value);
        setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    }

protected:
    QValidator::State validate(QString &input, int &pos) const override
    {
        const QValidator::State state = QSpinBox::validate(input, pos);
        if (state != QValidator::Invalid)
            return state;
        const QChar decimalPoint = locale().decimalPoint().front();
        const bool typeable = std::all_of(input.cbegin(), input.cend(), [decimalPoint](QChar c) {
            return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == decimalPoint;
        });
        return typeable ? QValidator::Intermediate : QValidator::Invalid;
    }

    void fixup(QString &input) const override
    {
        input = textFromValue(boundedValue(input));
    }

private:
    int boundedValue(const QString &input) const
    {
        bool whole = false;
        const qlonglong typed = input.toLongLong(&whole);
        if (whole)
            return int(std::clamp<qlonglong>(typed, minimum(), maximum()));
        // A whole number too long for 64 bits lies beyond one of the bounds.
        static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
        if (wholeNumber.match(input).hasMatch())
            return input.startsWith(u'-') ? minimum() : maximum();
        return minimum();
    }
};

QLabel *labelLeftOf(QWidget *parent, const QString &text, QWidget *buddy)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(8, buddy->y(), buddy->x() - 12, buddy->height());
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setBuddy(buddy);
    return label;
}

} // namespace

TfrmSerial::TfrmSerial(int rowCount, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
{
    buildLayout(rowCount);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmSerial::buildLayout(int rowCount)
{
    setWindowTitle(QStringLiteral("自动编号"));
    setFixedSize(301, 221);

    auto *rule = new QGroupBox(QStringLiteral("编号规则"), this);
    rule->setGeometry(8, 8, 145, 89);
    leBC = new QLineEdit(QStringLiteral("B"), rule);
    leBC->setGeometry(64, 16, 73, 21);
    labelLeftOf(rule, QStringLiteral("打头字符"), leBC);
    leBN = new QLineEdit(QStringLiteral("01"), rule);
    leBN->setGeometry(64, 40, 73, 21);
    labelLeftOf(rule, QStringLiteral("起始编号"), leBN);
    sedInc = new BoundedSpinBox(1, 10000, 1, rule);
    sedInc->setGeometry(64, 64, 73, 21);
    labelLeftOf(rule, QStringLiteral("递增量"), sedInc);

    // With an empty list both boxes still show 1.
    const int lastRow = std::max(rowCount, 1);
    auto *range = new QGroupBox(QStringLiteral("编号范围"), this);
    range->setGeometry(8, 105, 145, 80);
    sedtB = new BoundedSpinBox(1, lastRow, 1, range);
    sedtB->setGeometry(64, 20, 73, 21);
    labelLeftOf(range, QStringLiteral("起始"), sedtB);
    sedtE = new BoundedSpinBox(1, lastRow, lastRow, range);
    sedtE->setGeometry(64, 48, 73, 21);
    labelLeftOf(range, QStringLiteral("终止"), sedtE);

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton),
                              QStringLiteral("确定"), this);
    BitBtn1->setGeometry(192, 16, 75, 25);
    BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton),
                              QStringLiteral("放弃"), this);
    BitBtn2->setGeometry(192, 56, 75, 25);
    // No default button: Enter in a box must not accept values the focus has not yet brought
    // inside their bounds. Enter presses the focused button (keyPressEvent).
    for (QPushButton *button : {BitBtn1, BitBtn2}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    leBC->setObjectName(QStringLiteral("leBC"));
    leBN->setObjectName(QStringLiteral("leBN"));
    sedInc->setObjectName(QStringLiteral("sedInc"));
    sedtB->setObjectName(QStringLiteral("sedtB"));
    sedtE->setObjectName(QStringLiteral("sedtE"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));

    QWidget::setTabOrder(BitBtn1, BitBtn2);
    QWidget::setTabOrder(BitBtn2, sedtB);
    QWidget::setTabOrder(sedtB, sedtE);
    QWidget::setTabOrder(sedtE, leBC);
    QWidget::setTabOrder(leBC, leBN);
    QWidget::setTabOrder(leBN, sedInc);
    BitBtn1->setFocus(); // Enter at once accepts the values shown
    fitLayoutToFont(this);
}

void TfrmSerial::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (auto *button = qobject_cast<QPushButton *>(focusWidget())) {
            button->click();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

QString TfrmSerial::prefix() const
{
    return leBC->text();
}

QString TfrmSerial::startNumber() const
{
    return leBN->text();
}

int TfrmSerial::step() const
{
    return sedInc->value();
}

int TfrmSerial::firstRow() const
{
    return sedtB->value();
}

int TfrmSerial::lastRow() const
{
    return sedtE->value();
}

} // namespace zorvane
