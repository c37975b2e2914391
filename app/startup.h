#pragma once

class QCoreApplication;

namespace zorvane {

// Qt's own texts (dialog buttons, file dialogs, message boxes) in Chinese like the rest of the
// window, whatever the user's locale. Returns whether Qt's Chinese translation was found.
bool installQtTranslation(QCoreApplication &app);

} // namespace zorvane
