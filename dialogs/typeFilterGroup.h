#pragma once

#include <QString>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QWidget;

namespace zorvane {

// The controls of the "格式选择" group that the folder dialog and the file picker share.
struct TypeFilterControls {
    QComboBox *fcbFilt;
    QLineEdit *ledtUser;
    QToolButton *sbtAddEx;
};

// Fills group with the type filter list, the custom mask field ("*.*") under its red "自定义" label
// and the "增加" button, at their places in the group; fieldHeight is the height of the list and field.
TypeFilterControls createTypeFilterControls(QGroupBox *group, int fieldHeight);

// A label with text just above buddy, left-aligned with it.
QLabel *labelAbove(QWidget *parent, const QString &text, QWidget *buddy);

} // namespace zorvane
