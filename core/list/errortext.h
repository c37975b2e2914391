#pragma once

#include <QString>

#include <exception>

// The program's words for what the system and the libraries report, so that no English text of a
// library ever reaches the user. Messages name a failure with these; nothing else turns an errno
// into text.
namespace zorvane {

// The Chinese text of a system error number; an unknown one as "系统错误 N".
QString systemErrorText(int errorNumber);

// What a file that is not a regular file (a folder, a named pipe, a device) gives where a file is
// read.
QString notRegularFileText();

// The text of an exception that ends a command: the program's own exceptions carry Chinese texts
// (UTF-8); the standard library's (out of memory) are named in Chinese.
QString exceptionText(const std::exception &error);

} // namespace zorvane
