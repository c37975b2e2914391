/*
 * Builds the About dialog at fixed pixel positions: a raised panel with the program icon, title,
 * version and former name, three link labels, an OK button that accepts, and a status bar along
 * the bottom. The addresses come from the three static accessors, so each link opens the same
 * string it shows, except the e-mail link, which puts "mailto:" in front. Fonts are sized through
 * scaledPixels with 13 as the base, and the same base goes to fitLayoutToFont once every child is
 * placed.
 */
#include "about.h"

#include "fontfit.h"
#include "look.h"

#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QUrl>

namespace zorvane {

namespace {

// A link label: navy, underlined, hand cursor, wrapping; a click opens target.
QLabel *linkLabel(QWidget *parent, const QString &text, const QString &target)
{
    auto *label = new QLabel(parent);
    // Both target and text are HTML-escaped before they go into the anchor, so a quote, '<' or '&'
    // in either cannot break the markup.
    label->setText(QStringLiteral("<a href=\"%1\" style=\"color: navy;\">%2</a>")
                           .arg(target.toHtmlEscaped(), text.toHtmlEscaped()));
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setCursor(Qt::PointingHandCursor);
    // The label does not open links itself, so the only path from a click to an opened address is
    // the lambda connected below.
    label->setOpenExternalLinks(false);
    // With the label as the connection's context, the connection ends when the label is destroyed.
    QObject::connect(label, &QLabel::linkActivated, label,
                     [](const QString &link) { QDesktopServices::openUrl(QUrl(link)); });
    return label;
}

} // namespace

QString TAboutBox::homePage()
{
    return QStringLiteral("https://zorvane.org");
}

QString TAboutBox::downloadPage()
{
    return QStringLiteral("https://zorvane.org/download");
}

QString TAboutBox::emailAddress()
{
    return QStringLiteral("support@zorvane.org");
}

TAboutBox::TAboutBox(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("关于"));
    // Children are placed by absolute geometry inside this size: the panel ends at y 148, the OK
    // button spans 156 to 181, and the status bar at y 190 with height 24 ends exactly at 214.
    setFixedSize(288, 214);
    QFont dialogFont = font();
    dialogFont.setPixelSize(scaledPixels(13));
    setFont(dialogFont);

    auto *panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setGeometry(8, 8, 272, 140);

    auto *ProgramIcon = new QLabel(panel);
    ProgramIcon->setGeometry(8, 8, 41, 41);
    ProgramIcon->setPixmap(QIcon(QStringLiteral(":/zorvane.svg")).pixmap(41, 41));

    auto *Label6 = new QLabel(QStringLiteral("〖Zorvane〗"), panel);
    QFont titleFont = dialogFont;
    titleFont.setPixelSize(scaledPixels(16));
    titleFont.setBold(true);
    Label6->setFont(titleFont);
    Label6->setStyleSheet(QStringLiteral("color: blue"));
    Label6->setGeometry(60, 10, 120, 22);
    auto *Version = new QLabel(QStringLiteral("V2.5"), panel);
    Version->setStyleSheet(QStringLiteral("color: red"));
    Version->setGeometry(184, 14, 60, 18);

    auto *Label5 = new QLabel(QStringLiteral("原名: 照片批量改名工具"), panel);
    Label5->setGeometry(60, 36, 200, 18);

    auto *Label1 = new QLabel(QStringLiteral("主页:"), panel);
    Label1->setGeometry(8, 62, 48, 18);
    // Comments and Label2 use their page address both as the link text and as the target.
    Comments = linkLabel(panel, homePage(), homePage());
    Comments->setGeometry(60, 62, 200, 18);
    Label2 = linkLabel(panel, downloadPage(), downloadPage());
    Label2->setGeometry(60, 84, 200, 18);
    auto *Label3 = new QLabel(QStringLiteral("Email:"), panel);
    Label3->setGeometry(8, 110, 48, 18);
    Label4 = linkLabel(panel, emailAddress(), QStringLiteral("mailto:") + emailAddress());
    Label4->setGeometry(60, 110, 200, 18);

    auto *OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setGeometry(106, 156, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    auto *StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setGeometry(0, 190, 288, 24);
    StatusBar1->addWidget(new QLabel(QStringLiteral("Zorvane 开发组 出品"), StatusBar1));
    fitLayoutToFont(this, 13);
}

} // namespace zorvane
