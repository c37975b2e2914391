#pragma once

#include <QDialog>

class QLabel;

namespace zorvane {

// The About dialog: program icon, title, version, the home pages and the e-mail address as links.
class TAboutBox : public QDialog
{
    Q_OBJECT

public:
    explicit TAboutBox(QWidget *parent = nullptr);

    QLabel *Comments;
    QLabel *Label2;
    QLabel *Label4;

    // The addresses the links show; the e-mail link opens "mailto:" + its address.
    static QString homePage();
    static QString downloadPage();
    static QString emailAddress();
};

} // namespace zorvane
