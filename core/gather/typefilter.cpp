/*
 * Builds the '|'-joined name|mask filter texts of the folder dialog and the file picker, cuts such
 * a text back into entries, appends a typed mask as one more entry, and tells picture files by
 * their extension.
 */
#include "typefilter.h"

#include "list/filetable.h"
#include "list/text.h"

#include <QStringList>

#include <algorithm>

namespace zorvane {

QString folderFilterText()
{
    return QStringLiteral(
            "图片文件|*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf;*.png;*.tif;*.gif"
            "|JPEG Image File (*.jpg)|*.jpg"
            "|JPEG Image File (*.jpeg)|*.jpeg"
            "|Bitmaps (*.bmp)|*.bmp"
            "|Icons (*.ico)|*.ico"
            "|Enhanced Metafiles (*.emf)|*.emf"
            "|Metafiles (*.wmf)|*.wmf"
            "|photoshop(*.png)|*.png"
            "|Tiff(*.tif)|*.tif"
            "|Gif(*.gif)|*.gif"
            "|测序图谱文件|*.ab1"
            "|序列文件|*.seq"
            "|文本文件(*.txt)|*.txt"
            "|全部文件(*.*)|*.*");
}

QString pickerFilterText()
{
    // Twenty pieces are ten name|mask pairs: the folder dialog's picture group and its nine single
    // picture types. Its last four entries are not taken; the five appended here follow instead,
    // and their names carry their masks in parentheses.
    const QStringList firstTen = folderFilterText().split(u'|').mid(0, 20);
    return firstTen.join(u'|')
            + QStringLiteral("|测序图谱文件(*.ab1)|*.ab1"
                             "|序列文件(*.seq)|*.seq"
                             "|文本文件(*.txt)|*.txt"
                             "|MP3(*.mp3)|*.mp3"
                             "|全部文件(*.*)|*.*");
}

QList<TypeFilterEntry> parseTypeFilter(const QString &filterText)
{
    const QStringList pieces = filterText.split(u'|');
    QList<TypeFilterEntry> entries;
    // Steps two pieces at a time, and value() gives an empty mask to an odd last piece. An empty
    // text still gives one entry with empty name and mask, since splitting it yields one empty
    // piece.
    for (qsizetype i = 0; i < pieces.size(); i += 2)
        entries.append({pieces[i], pieces.value(i + 1)});
    return entries;
}

QString appendCustomMask(const QString &filterText, const QString &typedMask)
{
    const QString m = trimControls(typedMask);
    return filterText + QStringLiteral("|自定义(") + m + QStringLiteral(")|") + m;
}

bool IsPictureFile(const QByteArray &path)
{
    static const QByteArray pictureExtensions[] = {".BMP", ".JPG", ".JPEG", ".ICO", ".EMF", ".WMF",
                                                   ".PNG", ".TIF", ".TIFF", ".DIB", ".RLE", ".GIF"};
    const QByteArray extension = extensionOf(path).toUpper();
    return !extension.isEmpty()
            && std::find(std::begin(pictureExtensions), std::end(pictureExtensions), extension)
            != std::end(pictureExtensions);
}

} // namespace zorvane
