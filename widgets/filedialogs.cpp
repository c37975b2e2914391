#include "filedialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>

namespace zorvane {

namespace {

// Icons and type names by name and kind only: a stat of the entry, never a read of its contents.
class NameOnlyIconProvider : public QFileIconProvider
{
public:
    using QFileIconProvider::icon;

    QIcon icon(const QFileInfo &info) const override
    {
        return icon(info.isDir() ? Folder : File);
    }

    QString type(const QFileInfo &info) const override
    {
        if (info.isDir())
            return QFileDialog::tr("Folder");
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QFileDialog::tr("File") : suffix + u' ' + QFileDialog::tr("File");
    }
};

// One provider for every dialog. A dialog's file model may still ask it from its own thread while
// the dialog closes, so it lives until the application object goes, after every window.
NameOnlyIconProvider *nameOnlyIconProvider()
{
    static NameOnlyIconProvider *provider = [] {
        auto *made = new NameOnlyIconProvider;
        QObject::connect(qApp, &QObject::destroyed, [made] { delete made; });
        return made;
    }();
    return provider;
}

} // namespace

void prepareFileDialog(QFileDialog &dialog)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setIconProvider(nameOnlyIconProvider());
}

} // namespace zorvane
