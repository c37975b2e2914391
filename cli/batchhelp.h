#pragma once

#include <QString>

namespace zorvane::batch {

// What --help says beyond the window's options: the batch mode, the exit status, the files and
// examples. The manual page is made from the same output, so its headings ("Batch mode:", "Exit
// status:", "Files:", "Examples:") and its two-column layout are kept as help2man reads them.
QString helpText();

} // namespace zorvane::batch
