#pragma once

#include "naming/rules/rule.h"

#include <QStackedWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;

namespace zorvane {

// The settings of one rule of the rename rules' stack: a page per kind of rule, showing the rule
// given to it and telling every change as the rule it now describes.
class RuleSettings : public QStackedWidget
{
    Q_OBJECT

public:
    explicit RuleSettings(QWidget *parent = nullptr);

    // Shows a rule's settings (no changed() for this).
    void showRule(const rules::Rule &rule);
    // The rule the page shown describes.
    rules::Rule rule() const;

    // The widgets, named by the settings they hold.
    QComboBox *cbPart;
    QLineEdit *leFind, *leWith;
    QCheckBox *cbRegex, *cbIgnoreCase;
    QComboBox *cbWhich;
    QComboBox *cbCaseTo;
    QCheckBox *cbKeepCapitals;
    QLineEdit *leInsertText, *leAnchor;
    QComboBox *cbWhere;
    QSpinBox *sbPosition;
    QCheckBox *cbFromEnd;
    QComboBox *cbWhat;
    QSpinBox *sbCount, *sbFrom, *sbTo;
    QLineEdit *leStart, *leEnd;
    QCheckBox *cbTrim, *cbCollapse, *cbInvisible, *cbRefused;
    QLineEdit *leRefusedWith;
    QComboBox *cbTranslitTo;
    QCheckBox *cbTones, *cbSeparate, *cbCapitalize;
    QPlainTextEdit *teOverrides;

signals:
    void changed();

private:
    QWidget *replacePage();
    QWidget *casePage();
    QWidget *insertPage();
    QWidget *removePage();
    QWidget *tidyPage();
    QWidget *translitPage();
    void watch(QWidget *widget);
    void showFields(const rules::Rule &rule);

    bool m_loading = false;
    bool m_enabled = true; // the shown rule's tick, kept as it was
};

} // namespace zorvane
