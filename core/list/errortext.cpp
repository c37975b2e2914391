/*
 * Turns system error numbers and exceptions into the program's Chinese texts. A number is looked
 * up by a linear scan of a fixed table of errno values, and any number missing from the table is
 * shown with its number. Out-of-memory exceptions are routed through the same table as ENOMEM, so
 * both paths give one text for that failure.
 */
#include "errortext.h"

#include <cerrno>
#include <new>

namespace zorvane {

namespace {

struct ErrorWords {
    int number;
    const char *text;
};

// The errors file work meets; the rest are named by their number.
const ErrorWords errorWords[] = {
    {EPERM, "不允许此操作"},
    {ENOENT, "文件或文件夹不存在"},
    {EIO, "读写错误(输入/输出错误)"},
    {ENXIO, "设备或地址不存在"},
    {E2BIG, "参数太长"},
    {EBADF, "文件句柄无效"},
    {EAGAIN, "资源暂时不可用"},
    {ENOMEM, "内存不足"},
    {EACCES, "没有权限"},
    {EFAULT, "地址无效"},
    {EBUSY, "设备或资源正忙"},
    {EEXIST, "文件已存在"},
    {EXDEV, "不能跨文件系统移动"},
    {ENODEV, "设备不存在"},
    {ENOTDIR, "路径中有一部分不是文件夹"},
    {EISDIR, "是文件夹"},
    {EINVAL, "参数无效"},
    {ENFILE, "系统打开的文件太多"},
    {EMFILE, "打开的文件太多"},
    {ETXTBSY, "文件正被执行"},
    {EFBIG, "文件太大"},
    {ENOSPC, "磁盘空间不足"},
    {ESPIPE, "不能在此文件中定位"},
    {EROFS, "文件系统是只读的"},
    {EMLINK, "链接太多"},
    {EPIPE, "管道已断开"},
    {ENAMETOOLONG, "文件名太长"},
    {ENOSYS, "系统不支持此功能"},
    {ENOTEMPTY, "文件夹不是空的"},
    {ELOOP, "符号链接层数太多"},
    {EOVERFLOW, "数值超出范围(文件太大)"},
    {EILSEQ, "无效的字符序列"},
    {ENOTSUP, "不支持此操作"},
    {ETIMEDOUT, "连接超时"},
    {ECONNREFUSED, "连接被拒绝"},
    {EHOSTUNREACH, "无法连接到主机"},
    {ESTALE, "网络文件句柄已失效"},
    {EDQUOT, "超出磁盘配额"},
    {ECANCELED, "操作已取消"},
    {EINTR, "操作被中断"},
};

} // namespace

QString systemErrorText(int errorNumber)
{
    // The scan returns the first entry whose number matches, so a value that two macros share gets
    // the text of whichever is listed first.
    for (const ErrorWords &words : errorWords) {
        if (words.number == errorNumber)
            return QString::fromUtf8(words.text);
    }
    return QStringLiteral("系统错误 %1").arg(errorNumber);
}

QString exceptionText(const std::exception &error)
{
    // The cast also matches types derived from std::bad_alloc, such as std::bad_array_new_length,
    // so all of them read as the ENOMEM text.
    if (dynamic_cast<const std::bad_alloc *>(&error))
        return systemErrorText(ENOMEM);
    // what() is taken as UTF-8.
    return QString::fromUtf8(error.what());
}

QString notRegularFileText()
{
    return QStringLiteral("不是普通文件");
}

} // namespace zorvane
