/*
 * Builds the dialog for naming files by their capture time. It gathers a name pattern, a time
 * shift, a camera model filter, a choice for files without a date, and a sort option. Each edit of
 * the pattern, the shift, the model or the missing-date choice reruns updatePreview. The preview
 * shows either the first problem in red or the current file's name turned into its new name.
 * problem() is the one check used by both the preview and accept(), so OK refuses exactly what the
 * preview marks red. options() reads the widgets into DateNamingOptions.
 */
#include "dateName.h"

#include "fontfit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

namespace zorvane {

namespace {

// Places the label in the strip left of buddy, from x 8 to 4 pixels short of it, at the same y and
// height: a buddy at x 72 gives a label 60 wide. Setting the buddy sends the label's mnemonic
// focus to the field.
QLabel *labelLeftOf(QWidget *parent, const QString &text, QWidget *buddy)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(8, buddy->y(), buddy->x() - 12, buddy->height());
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setBuddy(buddy);
    return label;
}

} // namespace

TfrmDateName::TfrmDateName(const QByteArrayList &models, const DateReading &current, const QString &currentName,
                           QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
    , m_current(current)
    , m_currentName(currentName)
{
    buildLayout(models);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(lePattern, &QLineEdit::textChanged, this, &TfrmDateName::updatePreview);
    connect(leShift, &QLineEdit::textChanged, this, &TfrmDateName::updatePreview);
    connect(cbModel, &QComboBox::currentIndexChanged, this, &TfrmDateName::updatePreview);
    // The two radio buttons share one group box and are exclusive, so this one signal also fires
    // when the other is chosen.
    connect(rbModified, &QRadioButton::toggled, this, &TfrmDateName::updatePreview);
    // Runs once before the dialog is shown, so the preview never starts empty.
    updatePreview();
}

void TfrmDateName::buildLayout(const QByteArrayList &models)
{
    setWindowTitle(QStringLiteral("拍摄时间命名"));
    setFixedSize(421, 301);

    auto *rule = new QGroupBox(QStringLiteral("命名规则"), this);
    rule->setGeometry(8, 8, 313, 97);
    lePattern = new QLineEdit(QStringLiteral("yyyyMMdd_HHmmss"), rule);
    lePattern->setGeometry(72, 18, 229, 21);
    labelLeftOf(rule, QStringLiteral("格式"), lePattern);
    auto *fields = new QLabel(QStringLiteral("yyyy年MM月dd日 HH时mm分ss秒"), rule);
    fields->setGeometry(72, 40, 229, 17);
    fields->setEnabled(false);
    lblPreview = new QLabel(rule);
    lblPreview->setGeometry(72, 58, 229, 34);
    lblPreview->setWordWrap(true);
    // The preview is 34 high and wraps, so its caption is top-aligned to sit level with the first
    // line.
    labelLeftOf(rule, QStringLiteral("预览"), lblPreview)->setAlignment(Qt::AlignRight | Qt::AlignTop);

    auto *shift = new QGroupBox(QStringLiteral("时间调整"), this);
    shift->setGeometry(8, 111, 313, 73);
    leShift = new QLineEdit(QStringLiteral("+0 00:00:00"), shift);
    leShift->setGeometry(72, 18, 229, 21);
    leShift->setToolTip(timeShiftHint());
    labelLeftOf(shift, QStringLiteral("调整"), leShift);
    cbModel = new QComboBox(shift);
    cbModel->setGeometry(72, 44, 229, 22);
    cbModel->addItem(QStringLiteral("全部相机"));
    // The "all cameras" item carries no data, so choosing it makes options().model an empty
    // QByteArray. Each model item shows its name decoded as UTF-8 and keeps the original bytes as
    // its data.
    for (const QByteArray &model : models)
        cbModel->addItem(QString::fromUtf8(model), model);
    labelLeftOf(shift, QStringLiteral("相机型号"), cbModel);

    auto *missing = new QGroupBox(QStringLiteral("没有拍摄时间时"), this);
    missing->setGeometry(8, 190, 313, 73);
    rbLeaveEmpty = new QRadioButton(QStringLiteral("新名称留空"), missing);
    rbLeaveEmpty->setGeometry(16, 20, 281, 21);
    // Leaving the new name empty is the default when a file has no capture time.
    rbLeaveEmpty->setChecked(true);
    rbModified = new QRadioButton(QStringLiteral("使用文件修改时间"), missing);
    rbModified->setGeometry(16, 44, 281, 21);

    cbSort = new QCheckBox(QStringLiteral("按拍摄时间排序列表"), this);
    cbSort->setGeometry(16, 270, 305, 21);

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("确定"), this);
    BitBtn1->setGeometry(334, 16, 75, 25);
    BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("放弃"), this);
    BitBtn2->setGeometry(334, 56, 75, 25);
    BitBtn1->setDefault(true);

    lePattern->setObjectName(QStringLiteral("lePattern"));
    lblPreview->setObjectName(QStringLiteral("lblPreview"));
    leShift->setObjectName(QStringLiteral("leShift"));
    cbModel->setObjectName(QStringLiteral("cbModel"));
    cbSort->setObjectName(QStringLiteral("cbSort"));
    rbLeaveEmpty->setObjectName(QStringLiteral("rbLeaveEmpty"));
    rbModified->setObjectName(QStringLiteral("rbModified"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    lePattern->setFocus();
    fitLayoutToFont(this);
}

DateNamingOptions TfrmDateName::options() const
{
    DateNamingOptions options;
    options.pattern = lePattern->text();
    // A shift that does not parse becomes 0 here, but accept() will not close the dialog while the
    // shift is unparsed.
    options.shiftSeconds = parseTimeShift(leShift->text()).value_or(0);
    options.model = cbModel->currentData().toByteArray();
    options.useModificationTime = rbModified->isChecked();
    options.sortByDate = cbSort->isChecked();
    return options;
}

std::optional<QString> TfrmDateName::problem() const
{
    // The pattern is checked before the shift, so only the first problem is reported.
    if (std::optional<QString> problem = datePatternProblem(lePattern->text()))
        return problem;
    // timeShiftHint serves both as the shift field's tooltip and as its error text.
    if (!parseTimeShift(leShift->text()))
        return timeShiftHint();
    return std::nullopt;
}

void TfrmDateName::accept()
{
    if (const std::optional<QString> problem = this->problem()) {
        // Returns without closing, so the user can correct the field that is named.
        QMessageBox::information(this, QStringLiteral("提示"), *problem);
        return;
    }
    QDialog::accept();
}

void TfrmDateName::updatePreview()
{
    if (const std::optional<QString> problem = this->problem()) {
        lblPreview->setStyleSheet(QStringLiteral("color: #c00000"));
        lblPreview->setText(*problem);
        return;
    }
    // Clears the red style left by an earlier problem.
    lblPreview->setStyleSheet({});
    const NamingDate date = namingDate(m_current, options());
    if (!date.time) {
        lblPreview->setText(QStringLiteral("%1: 无日期").arg(m_currentName));
        return;
    }
    // The extension starts at the last dot and is kept unchanged: "IMG_0001.JPG" keeps ".JPG", and
    // a name without a dot gets none.
    const qsizetype dot = m_currentName.lastIndexOf(u'.');
    const QString extension = dot >= 0 ? m_currentName.mid(dot) : QString();
    lblPreview->setText(QStringLiteral("%1 → %2%3")
                                .arg(m_currentName, formatDateName(lePattern->text(), *date.time), extension));
}

} // namespace zorvane
