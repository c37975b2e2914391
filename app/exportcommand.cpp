/*
 * Runs the export command without a window: the argument bytes become ExportArguments, then
 * runExport checks the output name's format before the folder, so a bad extension is reported even
 * for a missing folder. It then scans the folder into a FileTable and writes it. Each failure
 * along the way becomes a CommandError, which runExportCommand prints to standard error and turns
 * into exit status 2.
 */
#include "exportcommand.h"

#include "displayname.h"
#include "filetable.h"
#include "global.h"
#include "listexport.h"

#include <QString>

#include <csignal>
#include <cstdio>
#include <optional>
#include <sys/stat.h>

namespace zorvane {

namespace {

// out and folder stay as the command line's bytes until they are used as paths; only the mask
// becomes text. When no --mask is given, the mask is "*.*".
struct ExportArguments {
    QByteArray out;
    QString mask = QStringLiteral("*.*");
    bool subFolders = false;
    QByteArray folder;
};

// Thrown for anything that ends the command with status 2.
struct CommandError {
    QString message;
};

QString usage()
{
    return QStringLiteral("用法: zorvane export --out 文件.xls|.xlsx|.csv [--mask 类型] [--sub] 目录");
}

ExportArguments parseArguments(const QByteArrayList &arguments)
{
    ExportArguments parsed;
    bool haveFolder = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QByteArray &argument = arguments.at(i);
        const bool takesValue = argument == "--out" || argument == "--mask";
        // An option that needs a value but ends the list is an error. "--out" followed by any
        // argument, even "--sub", takes that argument as its value. A repeated --out or --mask
        // keeps the last value.
        if (takesValue && i + 1 == arguments.size())
            throw CommandError{QStringLiteral("%1 后缺少值\n%2").arg(QString::fromUtf8(argument), usage())};
        if (argument == "--out") {
            parsed.out = arguments.at(++i);
        } else if (argument == "--mask") {
            parsed.mask = QString::fromLocal8Bit(arguments.at(++i));
        } else if (argument == "--sub") {
            parsed.subFolders = true;
        } else if (argument.startsWith("--") || haveFolder) {
            throw CommandError{QStringLiteral("多余的参数 %1\n%2").arg(displayText(argument), usage())};
        } else {
            parsed.folder = argument;
            haveFolder = true;
        }
    }
    // An empty value such as --out "" counts as no output file.
    if (parsed.out.isEmpty() || !haveFolder)
        throw CommandError{usage()};
    return parsed;
}

void checkFolder(const QByteArray &folder)
{
    struct stat st;
    // stat follows symbolic links, so a link to a folder passes this check.
    if (::stat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw CommandError{QStringLiteral("目录不存在: %1").arg(displayText(folder))};
}

workbook::WorkbookFormat formatOf(const QByteArray &out)
{
    const std::optional<workbook::WorkbookFormat> format = workbook::formatOfFileName(out);
    if (!format)
        throw CommandError{QStringLiteral("无法从文件名 %1 判断格式: 请以 .xls、.xlsx 或 .csv 结尾")
                                   .arg(displayText(out))};
    return *format;
}

void runExport(const ExportArguments &arguments)
{
    const workbook::WorkbookFormat format = formatOf(arguments.out);
    checkFolder(arguments.folder);
    FileTable table;
    table.fillGrid(scanFolder(arguments.folder, arguments.mask, arguments.subFolders));
    // Only the write's ExportError becomes status 2 here.
    try {
        workbook::exportList(table, arguments.out, format);
    } catch (const workbook::ExportError &error) {
        throw CommandError{error.message()};
    }
}

} // namespace

int runExportCommand(const QByteArrayList &arguments)
{
    // A file size limit then fails the write with a reason to report instead of killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        runExport(parseArguments(arguments));
        return 0;
    } catch (const CommandError &error) {
        std::fprintf(stderr, "zorvane export: %s\n", error.message.toLocal8Bit().constData());
        return 2;
    }
}

} // namespace zorvane
