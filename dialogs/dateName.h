#pragma once

#include "naming/datenaming.h"

#include <QByteArrayList>
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace zorvane {

// The dialog of naming by the date taken: the pattern, the time shift (for one camera or all), the
// sort, and what a file without a date gets. It shows what the current row would become and refuses
// a pattern or shift that cannot be used; the naming runs after it closed with OK.
class TfrmDateName : public QDialog
{
    Q_OBJECT

public:
    // models: the camera models found in the list; current: the current row's dates, shown in the
    // preview under its file name.
    TfrmDateName(const QByteArrayList &models, const DateReading &current, const QString &currentName,
                 QWidget *parent = nullptr);

    // The choices made; valid once the dialog was accepted.
    DateNamingOptions options() const;

    QLineEdit *lePattern;
    QLabel *lblPreview;
    QLineEdit *leShift;
    QComboBox *cbModel;
    QCheckBox *cbSort;
    QRadioButton *rbLeaveEmpty;
    QRadioButton *rbModified;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;

    void accept() override;

private:
    void buildLayout(const QByteArrayList &models);
    // Why the choices cannot be used, or nothing.
    std::optional<QString> problem() const;
    void updatePreview();

    DateReading m_current;
    QString m_currentName;
};

} // namespace zorvane
