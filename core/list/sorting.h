#pragma once

#include "filetable.h"

#include <QLocale>
#include <functional>
#include <vector>

namespace zorvane {

class FileTableModel;

// The sort column and direction of the list. They last for the whole run: loading a list neither
// resets them nor sorts the new rows. At start the sort column is 0, the indicator column, ascending.
class SortState
{
public:
    int column() const { return m_column; }
    Qt::SortOrder direction() const { return m_direction; }

    // A click on a column's header: the sort column reverses its direction; another column becomes
    // the sort column, ascending.
    void choose(int column);

private:
    int m_column = ColIndicator;
    Qt::SortOrder m_direction = Qt::AscendingOrder;
};

// The order of the table's rows sorted by the column, then, where rows are equal, by each column to
// its right up to the result column: element i is the row that goes to position i. Rows equal on
// every compared column keep their order (the sort is stable), in both directions.
//
// Each cell falls into one class, found once per cell:
// - numeric: not empty, only digits, '-', the locale's group separator and its decimal separator,
//   at most one '-' and one decimal separator. Its value is the text read with the group separators
//   left out, the decimal separator as the point and '-' only in front; a text that does not read so
//   ("1-2", "-") counts as 0. Values compare as doubles, so integers beyond 2^53 may compare equal.
// - date: not numeric, its first '/' is its second or third character with a digit right before and
//   after it. Its value is the date (and time) read in the locale's short date (and time) format; a
//   text that does not read so counts as 30 Dec 1899, the zero of the date-time scale.
// - text: everything else, compared byte by byte as unsigned values in GB18030, the Chinese code
//   page: ASCII as is (upper case before lower case), Chinese characters after it in the code page's
//   order (pinyin for the common ones: 北京 < 春游 < 上海); a text that is not valid UTF-8 (a GBK
//   name) by its own bytes, which are the same codes. A prefix comes first.
// Cells of different classes order as empty < numeric < date < text. Within one class this is the
// comparison of the class; the fixed order across classes makes every mix a consistent ordering.
// An empty text is a text that comes before every other one, so a column of texts sorts exactly by
// those bytes.
std::vector<int> sortedOrder(const FileTable &table, int column, Qt::SortOrder direction,
                             const QLocale &locale = QLocale::system());

// Whether the rows can be sorted: it takes at least 2.
bool canSortRows(const FileTable &table);

// Runs the sorting of the rows (which only reads the model's table and fills a reordered copy), e.g.
// on a worker thread while the window waits; false when it was cancelled.
using SortRunner = std::function<bool(const std::function<void()> &sortRows)>;

// A click on a column's header: with at least 2 rows, the state chooses the column and the model's
// rows are reordered by the state's column and direction, announced once. Returns whether it sorted;
// with fewer rows, or a sort the runner cancelled, nothing changes, the state included.
bool sortByHeaderClick(FileTableModel &model, SortState &state, int column,
                       const QLocale &locale = QLocale::system(), const SortRunner &runner = {});

} // namespace zorvane
