/*
 * Shows and edits one rename rule as a stacked widget with one page per rule kind, added in the
 * order of the alternatives of rules::Rule. showRule picks the page by the rule's index and fills
 * its fields with m_loading raised, so those changes emit no changed(). Any later edit of a
 * watched widget emits changed(). rule() rebuilds a rule from the current page's widgets, the
 * shared part box and the tick kept in m_enabled, which no widget shows. The part box belongs to
 * no page, so the owner has to place it.
 */
#include "ruleSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace zorvane {

using namespace rules;

namespace {

// chosen reads item i back as enum value i, so the texts must follow their enum's order.
QComboBox *choices(const QStringList &texts)
{
    auto *box = new QComboBox;
    box->addItems(texts);
    return box;
}

QSpinBox *spin(int minimum)
{
    auto *box = new QSpinBox;
    box->setRange(minimum, 9999);
    return box;
}

// Casts the current index straight to the enum, so it relies on the combo's items following the
// enum's order.
template<typename E>
E chosen(const QComboBox *box)
{
    return E(box->currentIndex());
}

} // namespace

RuleSettings::RuleSettings(QWidget *parent)
    : QStackedWidget(parent)
{
    cbPart = choices({tr("主名 (不含后缀)"), tr("后缀"), tr("全名")});
    // The page order gives the page index that showRule sets from rule.index() and that rule()
    // switches on; reordering these calls would break both.
    addWidget(replacePage());
    addWidget(casePage());
    addWidget(insertPage());
    addWidget(removePage());
    addWidget(tidyPage());
    addWidget(translitPage());
    // The part box sits on no page, so it is watched here.
    watch(cbPart);
}

void RuleSettings::watch(QWidget *widget)
{
    // Suppressed while showRule loads the fields, so only user edits reach the dialog.
    const auto tell = [this] {
        if (!m_loading)
            emit changed();
    };
    // Chooses the signal by widget type; a widget of any other type gets no connection.
    if (auto *line = qobject_cast<QLineEdit *>(widget))
        connect(line, &QLineEdit::textChanged, this, tell);
    else if (auto *box = qobject_cast<QCheckBox *>(widget))
        connect(box, &QCheckBox::toggled, this, tell);
    else if (auto *combo = qobject_cast<QComboBox *>(widget))
        connect(combo, &QComboBox::currentIndexChanged, this, tell);
    else if (auto *number = qobject_cast<QSpinBox *>(widget))
        connect(number, &QSpinBox::valueChanged, this, tell);
    else if (auto *text = qobject_cast<QPlainTextEdit *>(widget))
        connect(text, &QPlainTextEdit::textChanged, this, tell);
}

QWidget *RuleSettings::replacePage()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    form->addRow(tr("查找"), leFind = new QLineEdit);
    form->addRow(tr("替换为"), leWith = new QLineEdit);
    form->addRow(QString(), cbRegex = new QCheckBox(tr("正则表达式 (替换中可用 $1、${名称}、\\U…\\E)")));
    form->addRow(QString(), cbIgnoreCase = new QCheckBox(tr("忽略大小写")));
    form->addRow(tr("替换"), cbWhich = choices({tr("全部"), tr("第一处"), tr("最后一处")}));
    // Each field is watched so that its edits emit changed().
    for (QWidget *w : {(QWidget *)leFind, (QWidget *)leWith, (QWidget *)cbRegex, (QWidget *)cbIgnoreCase, (QWidget *)cbWhich})
        watch(w);
    return page;
}

QWidget *RuleSettings::casePage()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    form->addRow(tr("改为"), cbCaseTo = choices({tr("小写"), tr("大写"), tr("每个词首字母大写"), tr("句首字母大写")}));
    form->addRow(QString(), cbKeepCapitals = new QCheckBox(tr("保留全大写的词 (如 NASA)")));
    watch(cbCaseTo);
    watch(cbKeepCapitals);
    return page;
}

QWidget *RuleSettings::insertPage()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    form->addRow(tr("插入文字"), leInsertText = new QLineEdit);
    form->addRow(tr("位置"), cbWhere = choices({tr("第 N 个字符之后"), tr("某文字之前"), tr("某文字之后")}));
    form->addRow(tr("N"), sbPosition = spin(0));
    form->addRow(QString(), cbFromEnd = new QCheckBox(tr("从末尾数起")));
    form->addRow(tr("文字"), leAnchor = new QLineEdit);
    for (QWidget *w : {(QWidget *)leInsertText, (QWidget *)cbWhere, (QWidget *)sbPosition, (QWidget *)cbFromEnd, (QWidget *)leAnchor})
        watch(w);
    return page;
}

QWidget *RuleSettings::removePage()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    form->addRow(tr("删除"), cbWhat = choices({tr("开头 N 个字符"), tr("末尾 N 个字符"), tr("第 I 到第 J 个字符"), tr("两个标记之间的文字")}));
    form->addRow(tr("N"), sbCount = spin(0));
    form->addRow(tr("I"), sbFrom = spin(1));
    form->addRow(tr("J"), sbTo = spin(1));
    form->addRow(tr("开始标记"), leStart = new QLineEdit);
    form->addRow(tr("结束标记"), leEnd = new QLineEdit);
    for (QWidget *w : {(QWidget *)cbWhat, (QWidget *)sbCount, (QWidget *)sbFrom, (QWidget *)sbTo, (QWidget *)leStart, (QWidget *)leEnd})
        watch(w);
    return page;
}

QWidget *RuleSettings::tidyPage()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    form->addRow(QString(), cbTrim = new QCheckBox(tr("去掉首尾空白")));
    form->addRow(QString(), cbCollapse = new QCheckBox(tr("连续空白合为一个空格")));
    form->addRow(QString(), cbInvisible = new QCheckBox(tr("去掉零宽字符, 不换行空格改为空格")));
    form->addRow(QString(), cbRefused = new QCheckBox(tr("Windows、exFAT 不接受的字符 \\ : * ? \" < > | 替换为")));
    form->addRow(QString(), leRefusedWith = new QLineEdit);
    for (QWidget *w : {(QWidget *)cbTrim, (QWidget *)cbCollapse, (QWidget *)cbInvisible, (QWidget *)cbRefused, (QWidget *)leRefusedWith})
        watch(w);
    return page;
}

QWidget *RuleSettings::translitPage()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    form->addRow(tr("转为"), cbTranslitTo = choices({tr("汉语拼音"), tr("拉丁字母 (西里尔、希腊字母)"), tr("ASCII (去掉变音符号)")}));
    form->addRow(QString(), cbTones = new QCheckBox(tr("带声调")));
    form->addRow(QString(), cbSeparate = new QCheckBox(tr("音节之间加空格")));
    form->addRow(QString(), cbCapitalize = new QCheckBox(tr("音节首字母大写")));
    form->addRow(tr("指定读音\n(每行 字=读音)"), teOverrides = new QPlainTextEdit);
    for (QWidget *w : {(QWidget *)cbTranslitTo, (QWidget *)cbTones, (QWidget *)cbSeparate, (QWidget *)cbCapitalize, (QWidget *)teOverrides})
        watch(w);
    return page;
}

void RuleSettings::showRule(const Rule &rule)
{
    // Every field setter below fires its watched signal; the flag keeps them from reporting.
    m_loading = true;
    // No widget shows the tick, so it is kept here and put back into the rule that rule() builds.
    m_enabled = rules::isEnabled(rule);
    cbPart->setCurrentIndex(int(partOf(rule)));
    // The page index equals the variant index, because of the order in which the pages were added.
    setCurrentIndex(int(rule.index()));
    showFields(rule);
    m_loading = false;
}

// Fills only the widgets of the rule's own kind; the other pages keep their last values.
void RuleSettings::showFields(const Rule &rule)
{
    struct Shower {
        RuleSettings *s;
        void operator()(const ReplaceRule &r) const
        {
            s->leFind->setText(r.find);
            s->leWith->setText(r.with);
            s->cbRegex->setChecked(r.regex);
            s->cbIgnoreCase->setChecked(r.ignoreCase);
            s->cbWhich->setCurrentIndex(int(r.which));
        }
        void operator()(const CaseRule &r) const
        {
            s->cbCaseTo->setCurrentIndex(int(r.to));
            s->cbKeepCapitals->setChecked(r.keepCapitals);
        }
        void operator()(const InsertRule &r) const
        {
            s->leInsertText->setText(r.text);
            s->cbWhere->setCurrentIndex(int(r.where));
            s->sbPosition->setValue(r.position);
            s->cbFromEnd->setChecked(r.fromEnd);
            s->leAnchor->setText(r.anchor);
        }
        void operator()(const RemoveRule &r) const
        {
            s->cbWhat->setCurrentIndex(int(r.what));
            s->sbCount->setValue(r.count);
            s->sbFrom->setValue(r.from);
            s->sbTo->setValue(r.to);
            s->leStart->setText(r.start);
            s->leEnd->setText(r.end);
        }
        void operator()(const TidyRule &r) const
        {
            s->cbTrim->setChecked(r.trim);
            s->cbCollapse->setChecked(r.collapse);
            s->cbInvisible->setChecked(r.invisible);
            s->cbRefused->setChecked(r.refused);
            s->leRefusedWith->setText(r.refusedWith);
        }
        void operator()(const TranslitRule &r) const
        {
            s->cbTranslitTo->setCurrentIndex(int(r.to));
            s->cbTones->setChecked(r.tones);
            s->cbSeparate->setChecked(r.separate);
            s->cbCapitalize->setChecked(r.capitalize);
            // One override per line. rule() splits them back with empty parts skipped, so a text
            // of a, an empty line and b returns two entries.
            s->teOverrides->setPlainText(r.overrides.join(u'\n'));
        }
    };
    std::visit(Shower{this}, rule);
}

Rule RuleSettings::rule() const
{
    // Every kind takes the tick first and the part second, in aggregate order.
    const Part part = chosen<Part>(cbPart);
    // Switches on the page shown, whose index is the variant index of the kind it edits.
    switch (currentIndex()) {
    case 0:
        return ReplaceRule{m_enabled, part, leFind->text(), leWith->text(), cbRegex->isChecked(),
                           cbIgnoreCase->isChecked(), chosen<ReplaceRule::Which>(cbWhich)};
    case 1:
        return CaseRule{m_enabled, part, chosen<CaseRule::To>(cbCaseTo), cbKeepCapitals->isChecked()};
    case 2:
        return InsertRule{m_enabled,           part, leInsertText->text(), chosen<InsertRule::Where>(cbWhere),
                          sbPosition->value(), cbFromEnd->isChecked(), leAnchor->text()};
    case 3:
        return RemoveRule{m_enabled,       part,          chosen<RemoveRule::What>(cbWhat), sbCount->value(),
                          sbFrom->value(), sbTo->value(), leStart->text(),                  leEnd->text()};
    case 4:
        return TidyRule{m_enabled,          part, cbTrim->isChecked(), cbCollapse->isChecked(), cbInvisible->isChecked(),
                        cbRefused->isChecked(), leRefusedWith->text()};
    // Any other page, which with six pages is index 5, builds a transliteration rule.
    default:
        return TranslitRule{m_enabled,
                            part,
                            chosen<TranslitRule::To>(cbTranslitTo),
                            cbTones->isChecked(),
                            cbSeparate->isChecked(),
                            cbCapitalize->isChecked(),
                            teOverrides->toPlainText().split(u'\n', Qt::SkipEmptyParts)};
    }
}

} // namespace zorvane
