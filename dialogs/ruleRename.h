#pragma once

#include "naming/rules/rulestack.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;

namespace zorvane {

class RuleSettings;

// The dialog of the rename rules ("规则改名"): an ordered stack of rules that the user adds, removes,
// reorders and ticks on or off, the settings of the rule chosen below it, and the recipes. It tells
// each change (stackChanged) so the window can show the new names meanwhile; a rule that cannot be
// used is shown with its place, and "确定" stays disabled until it is mended.
class TfrmRuleRename : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmRuleRename(QWidget *parent = nullptr);

    rules::RuleStack stack() const { return m_stack; }
    void setStack(const rules::RuleStack &stack);
    // The counts of the preview, under the settings.
    void setStatus(const QString &text);

    QListWidget *lwRules;
    QToolButton *btnAdd;
    QPushButton *btnRemove, *btnUp, *btnDown;
    RuleSettings *settings;
    QCheckBox *cbFromNewName;
    QLabel *lblProblem;
    QLabel *lblStatus;
    QComboBox *cbRecipes;
    QPushButton *btnLoadRecipe, *btnSaveRecipe, *btnDeleteRecipe, *btnExport, *btnImport;
    QPushButton *btnOk, *btnCancel;

    // Adds a rule of a kind (its index in rules::Rule) after the chosen one, and chooses it.
    void addRule(int kind);
    void moveRule(int by);
    void removeRule();

signals:
    void stackChanged();

private:
    void buildLayout();
    QWidget *recipeRow();
    void showStack(int current);
    void ruleEdited();
    void ruleChosen(int row);
    void ruleTicked(int row, bool on);
    void checkStack();
    void refreshRecipes();
    void loadRecipe();
    void saveRecipe();
    void deleteRecipe();
    void exportRecipe();
    void importRecipe();

    rules::RuleStack m_stack;
    bool m_showing = false;
};

// A rule as one line of the stack's list ("替换 IMG_ → Trip_").
QString ruleSummary(const rules::Rule &rule);

} // namespace zorvane
