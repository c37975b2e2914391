#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class QSpinBox;

namespace zorvane {

// The numbering dialog: prefix, start number, step and the range of rows (1-based, as the list
// shows them). It only gathers these; the numbering runs after it closed with OK.
class TfrmSerial : public QDialog
{
    Q_OBJECT

public:
    // rowCount is the number of rows of the list; the range boxes are bounded to it (at least 1).
    explicit TfrmSerial(int rowCount, QWidget *parent = nullptr);

    QString prefix() const;
    QString startNumber() const;
    int step() const;
    int firstRow() const;
    int lastRow() const;

    QLineEdit *leBC;
    QLineEdit *leBN;
    QSpinBox *sedInc;
    QSpinBox *sedtB;
    QSpinBox *sedtE;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildLayout(int rowCount);
};

} // namespace zorvane
