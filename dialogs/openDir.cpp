/*
 * Gathers a folder, a file-type mask and a sub-folder flag for a scan, but does not scan. The
 * folder comes from the browse button or from typing. folder() returns the browsed bytes while the
 * field still shows that folder's exact form, and otherwise parses the text. setFilterText fills
 * the type combo from m_filterText and keeps each entry's mask as item data; adding a custom mask
 * rebuilds the whole list from the extended text. OK stays disabled until a browse succeeds, and
 * after that only while the field is not empty.
 */
#include "openDir.h"

#include "browseFolder.h"
#include "fontfit.h"
#include "gather/typefilter.h"
#include "list/displayname.h"
#include "typeFilterGroup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace zorvane {

TfrmDir::TfrmDir(QWidget *parent)
    : QDialog(parent)
{
    buildLayout();
    // Needs fcbFilt, which buildLayout sets, so it must come after it.
    setFilterText(folderFilterText());
    connect(SpeedButton1, &QToolButton::clicked, this, &TfrmDir::SpeedButton1Click);
    connect(sbtAddEx, &QToolButton::clicked, this, &TfrmDir::sbtAddExClick);
    connect(bbtnOk, &QPushButton::clicked, this, &QDialog::accept);
    // Re-checks OK on every edit, so emptying the field disables OK even after a browse.
    connect(ledtDir, &QLineEdit::textChanged, this, &TfrmDir::updateOk);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmDir::buildLayout()
{
    setWindowTitle(QStringLiteral("选择目录"));
    setFixedSize(275, 166);

    ledtDir = new QLineEdit(this);
    ledtDir->setGeometry(16, 24, 121, 20);
    labelAbove(this, QStringLiteral("选择目录"), ledtDir);

    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setGeometry(144, 24, 27, 22);
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setIcon(QIcon(QStringLiteral(":/icons/browse.svg")));

    bbtnOk = new QPushButton(QStringLiteral("OK"), this);
    bbtnOk->setGeometry(192, 24, 75, 25);
    bbtnOk->setDefault(true);
    bbtnOk->setEnabled(false); // only a confirmed browse enables it

    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtn2->setGeometry(192, 64, 75, 25);

    auto *GroupBox4 = new QGroupBox(QStringLiteral("格式选择"), this);
    GroupBox4->setGeometry(16, 55, 153, 82);
    const TypeFilterControls typeFilter = createTypeFilterControls(GroupBox4, 20);
    fcbFilt = typeFilter.fcbFilt;
    ledtUser = typeFilter.ledtUser;
    sbtAddEx = typeFilter.sbtAddEx;

    ckbSubDir = new QCheckBox(QStringLiteral("包含子目录"), this);
    ckbSubDir->setGeometry(16, 144, 97, 17);

    QWidget::setTabOrder(ledtDir, SpeedButton1);
    QWidget::setTabOrder(SpeedButton1, bbtnOk);
    QWidget::setTabOrder(bbtnOk, BitBtn2);
    QWidget::setTabOrder(BitBtn2, fcbFilt);
    QWidget::setTabOrder(fcbFilt, ledtUser);
    QWidget::setTabOrder(ledtUser, sbtAddEx);
    QWidget::setTabOrder(sbtAddEx, ckbSubDir);
    fitLayoutToFont(this);
}

QByteArray TfrmDir::folder() const
{
    // The field holds a folder's exact form, which reads back to its bytes, so a name that is not
    // UTF-8 still leads to its folder; typed text that is no exact form is taken as it stands.
    const QString text = ledtDir->text();
    // Before any browse the stored folder is empty and this branch is skipped, so the text always
    // goes through the exact-form parse.
    if (!m_browsedFolder.isEmpty() && text == exactName(m_browsedFolder))
        return m_browsedFolder;
    // When the text is no exact form, the optional is empty and the text's UTF-8 bytes are used.
    return nameFromExactForm(text).value_or(text.toUtf8());
}

QString TfrmDir::mask() const
{
    // Returns the mask that setFilterText stored as item data, not the visible name.
    return fcbFilt->currentData().toString();
}

bool TfrmDir::includeSubFolders() const
{
    return ckbSubDir->isChecked();
}

void TfrmDir::SpeedButton1Click()
{
    const std::optional<QByteArray> chosen = BrowseFolder(this, QStringLiteral("选择照片存放位置"));
    if (!chosen)
        return; // an earlier choice stays
    // The flag is never cleared, so later typing keeps OK enabled while the field holds text.
    m_browsed = true;
    m_browsedFolder = *chosen;
    ledtDir->setText(exactName(*chosen));
    updateOk();
}

// OK needs a confirmed browse, and a folder text: an emptied text would scan nothing sensible.
void TfrmDir::updateOk()
{
    bbtnOk->setEnabled(m_browsed && !ledtDir->text().isEmpty());
}

void TfrmDir::sbtAddExClick()
{
    setFilterText(appendCustomMask(m_filterText, ledtUser->text()));
    // setFilterText reset the choice to the first entry; this picks the last one, where the
    // appended mask is expected to land.
    fcbFilt->setCurrentIndex(fcbFilt->count() - 1);
}

void TfrmDir::setFilterText(const QString &filterText)
{
    m_filterText = filterText;
    // Cleared first so that a rebuild replaces the entries instead of adding a second copy.
    fcbFilt->clear();
    for (const TypeFilterEntry &entry : parseTypeFilter(filterText))
        fcbFilt->addItem(entry.name, entry.mask);
    fcbFilt->setCurrentIndex(0);
}

} // namespace zorvane
