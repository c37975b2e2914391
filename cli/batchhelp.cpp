/*
 * Holds the batch mode's --help text: how the window and batch mode start, every step with its
 * options, the MASK and list-order rules, exit statuses, the files read and written, and worked
 * examples.
 */
#include "batchhelp.h"

namespace zorvane::batch {

// The step and option names here mirror the table in batchargs.cpp, plus "sheet"; nothing checks
// that the two agree, so a step added there needs its line here too.
QString helpText()
{
    // A raw literal, so \xHH, \d and \U appear exactly as typed. The text ends at the first close
    // parenthesis that is directly followed by a double quote, so that sequence must not appear
    // inside it.
    return QStringLiteral(R"(Without a step, zorvane opens its window (in Chinese) with the given folders (every file in them)
and files in the list.

Batch mode:
  With a step as the first argument there is no window and no display is needed. The steps run in
  the order given, then the list is printed, one row a line: number, old name, new name, extension,
  folder, result, new extension, separated by tabs (names that are not UTF-8 show their bytes as
  \xHH). The new extension is empty when the extension stays, and "-" when it is removed (--json:
  "newExtension" absent, or ""). A summary goes to standard error.

  zorvane list [--mask MASK] [--sub] PATH...       load folders as "目录" does, and files as given,
                                                   in the order given
  ... sort --by old|new|ext|folder [--desc]        sort as a click on the column's header does
  ... number [--prefix P] [--start N] [--step K] [--first R] [--last R]
                                                   automatic numbering (defaults B, 01, 1, all rows)
  ... lookup --sheet-file F [--sheet S] --old COL --new COL [--ignore-case] [--trim] [--with-ext] [--wells]
                                                   new names from a workbook; COL is a column's title
                                                   as "对应表" lists it, or its letter; --wells: a
                                                   plate's well matches written either way (A1, A01);
                                                   what looks wrong in the sheet goes to standard
                                                   error, one line each, and a later check counts it
  ... date [--pattern P] [--shift S] [--model M] [--sort] [--mtime]
                                                   new names from the dates taken (Exif, XMP, sidecar
                                                   .xmp, movie header) as "拍摄时间命名" makes them:
                                                   pattern yyyyMMdd_HHmmss, shift ±[d ]hh:mm:ss (only
                                                   for camera model M), --sort sorts the list by date,
                                                   --mtime names dateless files by modification time
  ... utf8 [--folders] [--zip FILE.zip]            new names: GBK names in UTF-8, where the reading is
                                                   certain (--zip: true names from the original archive;
                                                   --folders: the folders below the listed folder too,
                                                   renamed by the next rename after the files)
  ... replace --find F [--with R] [--regex] [--ignore-case] [--first|--last]
                                                   replace F (a regular expression with --regex: $1,
                                                   ${name}, $0, $$, \U...\E, \L...\E, \u, \l in R)
  ... case --to lower|upper|title|sentence [--keep-capitals]
                                                   letter case (full Unicode; --keep-capitals: words
                                                   all in capitals, such as NASA, stay)
  ... insert --text T (--at N [--from-end] | --before F | --after F)
                                                   insert T after N characters, or at the first F
  ... remove (--first N | --last N | --range I-J | --between A B)
                                                   remove characters (counted from 1, I-J included)
                                                   or what lies between A and the next B
  ... tidy [--trim] [--collapse] [--invisible] [--refused C]
                                                   blanks at the ends, runs of blanks, zero-width
                                                   characters, and \ : * ? " < > | replaced by C (all
                                                   four by default, with _)
  ... translit --to pinyin|latin|ascii [--tones] [--separate] [--capitalize] [--override FILE]
                                                   Chinese to pinyin, Cyrillic and Greek to Latin,
                                                   ascii: diacritics removed too; FILE: lines 查=zha
  ... rules --recipe FILE.json                     the rules of a recipe saved in the window
                                                   Rule steps take --part stem|ext|name (default the
                                                   name without its extension) and --from-new (start
                                                   from the new names); rule steps in a row make one
                                                   stack, as "规则改名" does; a row left with no name
                                                   is a problem
  ... check [--ordered] [--copy-to FOLDER]         what a rename (or a copy) would meet; touches nothing
  ... rename [--dry-run] [--ordered]               rename every file in its folder (--ordered: in an
                                                   order that lets chains, swaps and cycles succeed)
  ... copy --to FOLDER [--dry-run]                 copy every file under its new name into FOLDER
  ... export --out FILE.xls|.xlsx|.csv [--mask MASK] [--sub] [PATH...]
                                                   write the list (or the paths') to a workbook
  zorvane undo                                     undo the last rename or copy run
  zorvane sheet FILE [SHEET]                       print a workbook's sheets, or a sheet as read
  --load-list FILE, --save-list FILE               read or write the list as tab-separated text
                                                   with escaped bytes, anywhere in the chain
  --json                                           one JSON object per row instead of tabs; a row
                                                   that failed for a known reason (a folder that
                                                   cannot be written...) gives it as "reason"
  --companions                                     check, rename and copy move each file's companions
                                                   along: files of its stem with a sidecar, raw, JPEG
                                                   or HEIC extension, and its name plus .xmp/.pp3/.dop;
                                                   number and date give the files of one stem one name

  MASK picks a folder's files by extension, as the folder dialog's types do: pieces *.ext in lower
  case, separated by ";" (*.jpg;*.png); *.* takes every file. Upper-case files match too. Other
  wildcards do not work here (IMG_*.jpg, *jpg): name such files on the command line instead, and
  let the shell pick them. A piece that can never match is reported.

  list gives a folder's files sorted by the locale's collation with letter case ignored, so the
  order differs between locales (zh_CN sorts Chinese names by pinyin, C by code). Put "sort --by
  old" after it for the same order everywhere: the header click's order, Chinese texts in the GBK
  code page's order, numbers by value.

  A step that works on the list needs a list or --load-list before it. A folder named like a step
  is given as ./NAME.

Exit status:
  0    success
  1    some rows failed (or have problems, for check and --dry-run), or list found no file
  2    bad arguments or unreadable input; no file was touched
  130  stopped by Ctrl+C: the step stopped where files and journal are consistent; the list so far
       is printed

Files:
  ~/.config/Zorvane/Zorvane.conf                   the window's size, position and column widths, the
                                                   correspondence table's options
  ~/.config/Zorvane/recipes/NAME.json              the recipes of "规则改名" saved by name
                                                   ($XDG_CONFIG_HOME/Zorvane/recipes/)
  ~/.local/share/zorvane/last-run.journal          the journal of the last rename or copy run, which
                                                   undo reads ($XDG_DATA_HOME/zorvane/)

Examples:
A lab renames a plate of sequencing files from its sample sheet
  $ zorvane list --mask '*.ab1' plate7/ lookup --sheet-file samples.xlsx --old 孔位 --new 样品 rename
Photos numbered in the same order under every locale, checked before the rename
  $ zorvane list trip/IMG_*.jpg sort --by old number --prefix 春游 --start 001 check
Camera names tidied: IMG_0042.JPG becomes Trip_0042.jpg
  $ zorvane list trip/ replace --find '^IMG_(\d+)$' --with 'Trip_$1' --regex case --to lower --part ext rename
A sample-sheet template written from a folder; the last run taken back
  $ zorvane export --out plate.xlsx plate7/
  $ zorvane undo)");
}

} // namespace zorvane::batch
