/*
 * Gathers the options of the UTF-8 name conversion in a fixed-size dialog. buildLayout creates the
 * widgets, and the constructor wires the browse button to sbtZipClick and OK and Cancel to accept
 * and reject. The caller reads zipPath and includeFolders after exec returns.
 */
#include "utf8Names.h"

#include "filedialogs.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zorvane {

TfrmUtf8::TfrmUtf8(QWidget *parent)
    : QDialog(parent)
{
    // buildLayout must run before the connections, because they use the widget pointers it
    // assigns.
    buildLayout();
    connect(sbtZip, &QToolButton::clicked, this, &TfrmUtf8::sbtZipClick);
    connect(bbtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(bbtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmUtf8::buildLayout()
{
    setWindowTitle(QStringLiteral("名称转为UTF-8"));
    auto *layout = new QVBoxLayout(this);

    auto *explanation = new QLabel(QStringLiteral("不是UTF-8编码的名称按GBK读出, 转为UTF-8,\n"
                                                  "填入新名称; 读法不确定或已损坏的名称不转换。"),
                                   this);
    layout->addWidget(explanation);

    ckbFolders = new QCheckBox(QStringLiteral("包括目录"), this);
    ckbFolders->setToolTip(QStringLiteral("载入的目录之下的子目录也转为UTF-8, 在换名时文件之后改名"));
    layout->addWidget(ckbFolders);

    auto *zipLabel = new QLabel(QStringLiteral("原ZIP文件(可选, 从中取得原来的名称):"), this);
    layout->addWidget(zipLabel);
    auto *zipRow = new QHBoxLayout;
    ledtZip = new QLineEdit(this);
    ledtZip->setMinimumWidth(260);
    zipLabel->setBuddy(ledtZip);
    sbtZip = new QToolButton(this);
    sbtZip->setAutoRaise(true);
    sbtZip->setIcon(QIcon(QStringLiteral(":/icons/browse.svg")));
    sbtZip->setToolTip(QStringLiteral("选择ZIP文件"));
    zipRow->addWidget(ledtZip, 1);
    zipRow->addWidget(sbtZip);
    layout->addLayout(zipRow);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    bbtnOk = new QPushButton(QStringLiteral("OK"), this);
    bbtnOk->setDefault(true);
    bbtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(bbtnOk);
    buttons->addWidget(bbtnCancel);
    layout->addLayout(buttons);
    // SetFixedSize holds the dialog at its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QByteArray TfrmUtf8::zipPath() const
{
    // Surrounding blanks are dropped before the text is turned into local file name bytes, so a
    // field that holds only blanks also yields an empty array.
    return QFile::encodeName(ledtZip->text().trimmed());
}

bool TfrmUtf8::includeFolders() const
{
    return ckbFolders->isChecked();
}

void TfrmUtf8::sbtZipClick()
{
    QFileDialog odZip(this, QStringLiteral("选择ZIP文件"));
    odZip.setAcceptMode(QFileDialog::AcceptOpen);
    odZip.setFileMode(QFileDialog::ExistingFile);
    odZip.setNameFilters({QStringLiteral("ZIP (*.zip)"), QStringLiteral("* (*)")});
    prepareFileDialog(odZip);
    // A cancelled dialog or an empty selection leaves the field as typed; otherwise the first
    // chosen file replaces its text.
    if (odZip.exec() == QDialog::Accepted && !odZip.selectedFiles().isEmpty())
        ledtZip->setText(odZip.selectedFiles().constFirst());
}

} // namespace zorvane
