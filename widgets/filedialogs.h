#pragma once

class QFileDialog;

namespace zorvane {

// Makes a file dialog of the program safe to browse anywhere: Qt's own dialog (never the desktop's),
// with icons and type names chosen from the entry's name and kind alone. Qt's usual icon provider
// reads file contents to guess their types, which blocks for good on files such as /proc/kmsg.
// Every QFileDialog of the program goes through this before it is shown.
void prepareFileDialog(QFileDialog &dialog);

} // namespace zorvane
