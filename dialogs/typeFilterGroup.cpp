/*
 * Builds the shared type filter controls of a group box at fixed pixel positions:
 * createTypeFilterControls places the filter list, the mask field and the add button itself, and
 * uses labelAbove to hang a label over a field and make the field its buddy.
 */
#include "typeFilterGroup.h"

#include "fontfit.h"

#include <QComboBox>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace zorvane {

QLabel *labelAbove(QWidget *parent, const QString &text, QWidget *buddy)
{
    auto *label = new QLabel(text, parent);
    // The label is sized to its text first, because its height decides where it goes: its bottom
    // ends 3 pixels above the buddy's top.
    fitToContentsAtDesign(label);
    label->move(buddy->x(), buddy->y() - label->height() - 3);
    label->setBuddy(buddy);
    return label;
}

TypeFilterControls createTypeFilterControls(QGroupBox *group, int fieldHeight)
{
    TypeFilterControls controls;
    controls.fcbFilt = new QComboBox(group);
    controls.fcbFilt->setGeometry(8, 16, 129, fieldHeight);
    controls.ledtUser = new QLineEdit(QStringLiteral("*.*"), group);
    controls.ledtUser->setGeometry(8, 56, 65, fieldHeight);
    QLabel *userLabel = labelAbove(group, QStringLiteral("自定义"), controls.ledtUser);
    QFont userFont = userLabel->font();
    userFont.setPixelSize(13);
    userFont.setBold(true);
    userFont.setItalic(true);
    userLabel->setFont(userFont);
    userLabel->setStyleSheet(QStringLiteral("color: red"));
    // The larger bold font changes the label's size, so it is resized and moved up again by the
    // same rule that labelAbove used; otherwise the text would overlap the field.
    userLabel->adjustSize();
    userLabel->move(controls.ledtUser->x(), controls.ledtUser->y() - userLabel->height() - 3);
    controls.sbtAddEx = new QToolButton(group);
    controls.sbtAddEx->setGeometry(77, 54, 60, 24);
    controls.sbtAddEx->setAutoRaise(true);
    controls.sbtAddEx->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    controls.sbtAddEx->setText(QStringLiteral("增加"));
    controls.sbtAddEx->setIcon(QIcon(QStringLiteral(":/icons/add.svg")));
    return controls;
}

} // namespace zorvane
