#pragma once

class QCoreApplication;

namespace zorvane {

// Lets a write past the user's file size limit (ulimit -f) fail with EFBIG, so the copy that hits it
// fails like any other row, instead of SIGXFSZ ending the program and losing the list.
void ignoreFileSizeSignal();

// Qt's own texts (dialog buttons, file dialogs, message boxes) in Chinese like the rest of the
// window, whatever the user's locale. Returns whether Qt's Chinese translation was found.
bool installQtTranslation(QCoreApplication &app);

} // namespace zorvane
