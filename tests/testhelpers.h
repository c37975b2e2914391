#pragma once

#include <QByteArray>
#include <QList>
#include <functional>

class QWidget;

namespace zorvane::test {

// Creates a file (and its folders) under root with the given content; the path is relative to root,
// as bytes, so names that are not valid UTF-8 can be made.
void writeFile(const QByteArray &root, const QByteArray &relativePath, const QByteArray &content = {});

// The content of a file, or a null array when it cannot be read.
QByteArray readFile(const QByteArray &path);

// True when the path names an existing entry (a dangling link included).
bool exists(const QByteArray &path);

// Runs action on the next modal dialog once it is shown; the dialog is whatever
// QApplication::activeModalWidget() is then.
void onNextModal(std::function<void(QWidget *)> action);

} // namespace zorvane::test
