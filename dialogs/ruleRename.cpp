/*
 * Edits an ordered stack of rename rules held in m_stack, which is the only model. showStack
 * rebuilds the list widget from it, and ruleEdited writes edits from the RuleSettings pane back
 * into the current rule. m_showing is raised while the dialog itself changes the list, so the
 * list's own signals are not taken as user actions. Every change ends in checkStack, which
 * compiles the stack, shows each diagnostic, decides whether OK is enabled and emits stackChanged.
 * Recipes go through the rules store by name, or as JSON files for export and import.
 */
#include "ruleRename.h"

#include "ruleSettings.h"

#include "naming/rules/compiledrule.h"
#include "naming/rules/recipe.h"
#include "naming/rules/recipestore.h"
#include "errorbox.h"
#include "filedialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QToolButton>
#include <QVBoxLayout>

namespace zorvane {

using namespace rules;

namespace {

// The order must follow the alternatives of rules::Rule, since kindName is indexed by rule.index()
// and by the add menu's loop index. QT_TRANSLATE_NOOP only marks the texts; kindName translates
// them.
const char *const kindNames[] = {QT_TRANSLATE_NOOP("zorvane::TfrmRuleRename", "替换"),
                                 QT_TRANSLATE_NOOP("zorvane::TfrmRuleRename", "大小写"),
                                 QT_TRANSLATE_NOOP("zorvane::TfrmRuleRename", "插入"),
                                 QT_TRANSLATE_NOOP("zorvane::TfrmRuleRename", "删除"),
                                 QT_TRANSLATE_NOOP("zorvane::TfrmRuleRename", "整理"),
                                 QT_TRANSLATE_NOOP("zorvane::TfrmRuleRename", "转写")};

QString kindName(std::size_t kind)
{
    return QCoreApplication::translate("zorvane::TfrmRuleRename", kindNames[kind]);
}

// Opening asks for an existing file, while saving accepts any name and adds the json suffix when
// none is typed. A cancelled dialog yields an empty string, which the callers take as a cancel.
QString chooseRecipeFile(QWidget *parent, const QString &title, QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(parent, title);
    prepareFileDialog(dialog);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setNameFilter(QCoreApplication::translate("zorvane::TfrmRuleRename", "配方 (*.json)"));
    dialog.setDefaultSuffix(QStringLiteral("json"));
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

// Builds a default rule of the alternative whose index equals kind by recursing over the indices
// at compile time. For kind 2, I=0 and I=1 pass on, and I=2 returns Rule(std::in_place_index<2>).
// The last index is not tested, so a negative or too large kind yields the last alternative.
template<std::size_t I = 0>
Rule ruleOfKind(int kind)
{
    if constexpr (I + 1 < std::variant_size_v<Rule>) {
        if (int(I) != kind)
            return ruleOfKind<I + 1>(kind);
    }
    return Rule(std::in_place_index<I>);
}

} // namespace

// Visits the rule for a detail and puts the kind name before it. An empty detail, which a tidy
// rule always gives, leaves the kind name alone. A remove rule for the range 3 to 5 gives its kind
// name, a space and 3-5.
QString ruleSummary(const Rule &rule)
{
    struct Detail {
        QString operator()(const ReplaceRule &r) const { return QStringLiteral("%1 → %2").arg(r.find, r.with); }
        QString operator()(const CaseRule &r) const
        {
            // Indexed by the enum's value, so the order must follow CaseRule::To.
            static const char *const to[] = {"lower", "UPPER", "Title", "Sentence"};
            return QString::fromLatin1(to[int(r.to)]);
        }
        QString operator()(const InsertRule &r) const { return r.text; }
        QString operator()(const RemoveRule &r) const
        {
            switch (r.what) {
            case RemoveRule::What::First:
                return QStringLiteral("前 %1").arg(r.count);
            case RemoveRule::What::Last:
                return QStringLiteral("后 %1").arg(r.count);
            case RemoveRule::What::Range:
                return QStringLiteral("%1-%2").arg(r.from).arg(r.to);
            case RemoveRule::What::Between:
                return QStringLiteral("%1…%2").arg(r.start, r.end);
            }
            return {};
        }
        QString operator()(const TidyRule &) const { return {}; }
        QString operator()(const TranslitRule &r) const
        {
            static const char *const to[] = {"pinyin", "latin", "ascii"};
            return QString::fromLatin1(to[int(r.to)]);
        }
    };
    const QString detail = std::visit(Detail{}, rule);
    return detail.isEmpty() ? kindName(rule.index()) : kindName(rule.index()) + u' ' + detail;
}

// Only the title, system menu and close hints are asked for, so no other title-bar buttons are
// requested.
TfrmRuleRename::TfrmRuleRename(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    buildLayout();
    // Any edit in the settings pane is copied into the current rule.
    connect(settings, &RuleSettings::changed, this, &TfrmRuleRename::ruleEdited);
    connect(lwRules, &QListWidget::currentRowChanged, this, &TfrmRuleRename::ruleChosen);
    // setCheckState in showStack and setText in ruleEdited also emit itemChanged; m_showing drops
    // those, so only the user's ticks reach ruleTicked.
    connect(lwRules, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        if (!m_showing)
            ruleTicked(lwRules->row(item), item->checkState() == Qt::Checked);
    });
    connect(btnRemove, &QPushButton::clicked, this, &TfrmRuleRename::removeRule);
    connect(btnUp, &QPushButton::clicked, this, [this] { moveRule(-1); });
    connect(btnDown, &QPushButton::clicked, this, [this] { moveRule(1); });
    // showStack also sets this box from m_stack; the handler then stores the same value back and
    // re-checks the stack.
    connect(cbFromNewName, &QCheckBox::toggled, this, [this](bool on) {
        m_stack.fromNewName = on;
        checkStack();
    });
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnLoadRecipe, &QPushButton::clicked, this, &TfrmRuleRename::loadRecipe);
    connect(btnSaveRecipe, &QPushButton::clicked, this, &TfrmRuleRename::saveRecipe);
    connect(btnDeleteRecipe, &QPushButton::clicked, this, &TfrmRuleRename::deleteRecipe);
    connect(btnExport, &QPushButton::clicked, this, &TfrmRuleRename::exportRecipe);
    connect(btnImport, &QPushButton::clicked, this, &TfrmRuleRename::importRecipe);
    refreshRecipes();
    // Shows the stack with no rule chosen, which disables the settings pane and the rule buttons.
    showStack(-1);
}

void TfrmRuleRename::buildLayout()
{
    setWindowTitle(tr("规则改名"));
    resize(560, 560);
    auto *layout = new QVBoxLayout(this);
    auto *stackRow = new QHBoxLayout;
    lwRules = new QListWidget;
    stackRow->addWidget(lwRules, 1);
    auto *buttons = new QVBoxLayout;
    btnAdd = new QToolButton;
    btnAdd->setText(tr("添加"));
    btnAdd->setPopupMode(QToolButton::InstantPopup);
    auto *kinds = new QMenu(btnAdd);
    // One action per alternative; each action's kind is the variant index that ruleOfKind expects.
    for (int kind = 0; kind < int(std::variant_size_v<Rule>); ++kind)
        kinds->addAction(kindName(size_t(kind)), this, [this, kind] { addRule(kind); });
    btnAdd->setMenu(kinds);
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnRemove = new QPushButton(tr("删除")));
    buttons->addWidget(btnUp = new QPushButton(tr("上移")));
    buttons->addWidget(btnDown = new QPushButton(tr("下移")));
    buttons->addStretch();
    stackRow->addLayout(buttons);
    layout->addLayout(stackRow, 1);
    // Created without a parent; adding it to the layout below gives it one. Its part box goes in
    // its own row above the pane, not inside it.
    settings = new RuleSettings;
    auto *partRow = new QHBoxLayout;
    partRow->addWidget(new QLabel(tr("作用于")));
    partRow->addWidget(settings->cbPart, 1);
    layout->addLayout(partRow);
    layout->addWidget(settings);
    lblProblem = new QLabel;
    lblProblem->setStyleSheet(QStringLiteral("color: #c00000"));
    lblProblem->setWordWrap(true);
    layout->addWidget(lblProblem);
    layout->addWidget(cbFromNewName = new QCheckBox(tr("从新名称开始")));
    layout->addWidget(recipeRow());
    lblStatus = new QLabel;
    layout->addWidget(lblStatus);
    auto *okRow = new QHBoxLayout;
    okRow->addStretch();
    okRow->addWidget(btnOk = new QPushButton(tr("确定")));
    okRow->addWidget(btnCancel = new QPushButton(tr("取消")));
    layout->addLayout(okRow);
}

QWidget *TfrmRuleRename::recipeRow()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(tr("配方")));
    layout->addWidget(cbRecipes = new QComboBox, 1);
    layout->addWidget(btnLoadRecipe = new QPushButton(tr("载入")));
    layout->addWidget(btnSaveRecipe = new QPushButton(tr("保存")));
    layout->addWidget(btnDeleteRecipe = new QPushButton(tr("删除")));
    layout->addWidget(btnExport = new QPushButton(tr("导出")));
    layout->addWidget(btnImport = new QPushButton(tr("导入")));
    return row;
}

void TfrmRuleRename::setStack(const RuleStack &stack)
{
    m_stack = stack;
    // Chooses the first rule, or none for an empty stack.
    showStack(stack.rules.isEmpty() ? -1 : 0);
}

void TfrmRuleRename::setStatus(const QString &text)
{
    lblStatus->setText(text);
}

void TfrmRuleRename::showStack(int current)
{
    // While the list is rebuilt, currentRowChanged and itemChanged fire at each step. The flag
    // makes ruleChosen and the tick handler ignore them, and ruleChosen and checkStack then run
    // once with the final row.
    m_showing = true;
    lwRules->clear();
    for (const Rule &rule : std::as_const(m_stack.rules)) {
        auto *item = new QListWidgetItem(ruleSummary(rule), lwRules);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(rules::isEnabled(rule) ? Qt::Checked : Qt::Unchecked);
    }
    cbFromNewName->setChecked(m_stack.fromNewName);
    lwRules->setCurrentRow(current);
    m_showing = false;
    ruleChosen(current);
    checkStack();
}

void TfrmRuleRename::ruleChosen(int row)
{
    if (m_showing)
        return;
    // Row -1, or a row past the end of the list, means nothing is chosen and disables the pane and
    // the buttons. With three rules and row 2, Up is enabled and Down is not, since 3 is not below
    // 3.
    const bool chosen = row >= 0 && row < m_stack.rules.size();
    settings->setEnabled(chosen);
    settings->cbPart->setEnabled(chosen);
    btnRemove->setEnabled(chosen);
    btnUp->setEnabled(chosen && row > 0);
    btnDown->setEnabled(chosen && row + 1 < m_stack.rules.size());
    if (chosen)
        settings->showRule(m_stack.rules[row]);
}

void TfrmRuleRename::ruleEdited()
{
    const int row = lwRules->currentRow();
    if (row < 0 || row >= m_stack.rules.size())
        return;
    // The whole rule is replaced by the one the pane describes, which carries the tick the pane
    // stored when the rule was shown.
    m_stack.rules[row] = settings->rule();
    // Setting the item's text emits itemChanged, which would otherwise be taken as a tick.
    m_showing = true;
    lwRules->item(row)->setText(ruleSummary(m_stack.rules[row]));
    m_showing = false;
    checkStack();
}

void TfrmRuleRename::ruleTicked(int row, bool on)
{
    rules::setEnabled(m_stack.rules[row], on);
    // The pane keeps the tick it saw at showRule and writes it back on the next edit, so the
    // current rule is shown again to keep the two in step.
    if (row == lwRules->currentRow())
        settings->showRule(m_stack.rules[row]);
    checkStack();
}

void TfrmRuleRename::addRule(int kind)
{
    // Inserts after the current row: with row 1 chosen the new rule goes to row 2. With nothing
    // chosen the row is -1, so the rule goes to the front.
    const int at = lwRules->currentRow() + 1;
    m_stack.rules.insert(at, ruleOfKind(kind));
    showStack(at);
}

void TfrmRuleRename::moveRule(int by)
{
    const int row = lwRules->currentRow();
    // Moving the first rule up or the last rule down does nothing; otherwise the chosen row
    // follows the moved rule.
    if (row < 0 || row + by < 0 || row + by >= m_stack.rules.size())
        return;
    m_stack.rules.swapItemsAt(row, row + by);
    showStack(row + by);
}

void TfrmRuleRename::removeRule()
{
    const int row = lwRules->currentRow();
    if (row < 0)
        return;
    m_stack.rules.removeAt(row);
    // Keeps the same row chosen, or the last row when the removed rule was last. Removing row 2 of
    // three leaves two rules and chooses min(2, 1) = 1; removing the only rule chooses -1, which
    // is nothing.
    showStack(std::min(row, int(m_stack.rules.size()) - 1));
}

// A rule that cannot be used shows where, and the stack cannot be taken meanwhile.
void TfrmRuleRename::checkStack()
{
    // Diagnostics number rules from 0 and are shown from 1. OK needs a stack with at least one
    // rule that compiles without diagnostics. stackChanged is emitted on every check, including
    // ticks and moves that change no setting.
    const CompiledStack compiled = compileStack(m_stack);
    QStringList problems;
    for (const StackDiagnostic &d : compiled.diagnostics)
        problems.append(tr("第 %1 条规则 (%2) 的 %3: %4")
                                .arg(d.rule + 1)
                                .arg(kindName(m_stack.rules[d.rule].index()), d.diagnostic.field,
                                     diagnosticText(d.diagnostic)));
    lblProblem->setText(problems.join(u'\n'));
    btnOk->setEnabled(problems.isEmpty() && !m_stack.rules.isEmpty());
    emit stackChanged();
}

void TfrmRuleRename::refreshRecipes()
{
    cbRecipes->clear();
    cbRecipes->addItems(savedRecipes());
    // With no saved recipe there is nothing to load or delete.
    btnLoadRecipe->setEnabled(cbRecipes->count() > 0);
    btnDeleteRecipe->setEnabled(cbRecipes->count() > 0);
}

void TfrmRuleRename::loadRecipe()
{
    QString problem;
    // The text left in problem is shown when no stack comes back.
    if (const std::optional<RuleStack> stack = rules::loadRecipe(cbRecipes->currentText(), &problem))
        setStack(*stack);
    else
        showErrorBox(this, tr("无法载入配方: %1").arg(problem));
}

void TfrmRuleRename::saveRecipe()
{
    bool ok = false;
    // Offers the chosen recipe's name as the default; cancelling leaves everything as it is.
    const QString name = QInputDialog::getText(this, tr("保存配方"), tr("配方名称"), QLineEdit::Normal,
                                               cbRecipes->currentText(), &ok);
    if (!ok)
        return;
    // A returned text means the save failed. No value means success, after which the list is
    // reloaded and the new name chosen.
    if (const std::optional<QString> problem = rules::saveRecipe(name, m_stack)) {
        showErrorBox(this, tr("无法保存配方: %1").arg(*problem));
        return;
    }
    refreshRecipes();
    cbRecipes->setCurrentText(name);
}

void TfrmRuleRename::deleteRecipe()
{
    // The list is reloaded whatever the delete did.
    rules::deleteRecipe(cbRecipes->currentText());
    refreshRecipes();
}

void TfrmRuleRename::exportRecipe()
{
    const QString path = chooseRecipeFile(this, tr("导出配方"), QFileDialog::AcceptSave);
    if (path.isEmpty())
        return;
    // QSaveFile writes aside and replaces the target only on commit, so a failed export leaves an
    // existing file as it was. The checks stop at the first failing step, and that step's error
    // string is shown.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(recipeJson(m_stack)) < 0 || !file.commit())
        showErrorBox(this, tr("无法写入 %1: %2").arg(path, file.errorString()));
}

void TfrmRuleRename::importRecipe()
{
    const QString path = chooseRecipeFile(this, tr("导入配方"), QFileDialog::AcceptOpen);
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        showErrorBox(this, tr("无法读取 %1: %2").arg(path, file.errorString()));
        return;
    }
    // Reads at most 16 << 20 = 16,777,216 bytes; a longer file is parsed only up to that length.
    const RecipeRead read = readRecipe(file.read(16 << 20));
    if (read.stack)
        setStack(*read.stack);
    else
        showErrorBox(this, tr("无法导入配方 %1:\n%2").arg(path, read.problems.join(u'\n')));
}

} // namespace zorvane
