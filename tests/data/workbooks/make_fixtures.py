#!/usr/bin/python3
"""Makes the workbook fixtures in this folder. Run by hand (not by the test command):

    /usr/bin/python3 tests/data/workbooks/make_fixtures.py

Needs LibreOffice (soffice) and Debian's python3-openpyxl, python3-xlwt and python3-xlrd.
The texts every reader must give are written to expected/ from the same tables that make the files,
and LibreOffice's own "as shown" CSV of each converted workbook is checked against them.
"""
import csv
import datetime
import io
import os
import shutil
import subprocess
import sys
import tempfile

import openpyxl
import xlrd
import xlwt

HERE = os.path.dirname(os.path.abspath(__file__))
NBSP = "\u00a0"

# Each column: title, number format (None for text), and per data row (value, shown text).
# A value starting with "=" is a formula; LibreOffice computes and stores its result.
TITLES = ["原文件名", "新文件名", "", "编号", "编号0000", "日期", "时间", "布尔",
          "公式文本", "公式数字", "金额", "比例"]
FORMATS = [None, None, None, "General", "0000", "yyyy-mm-dd", "hh:mm:ss", None,
           None, "General", "0.00", "0.0%"]
D = datetime.date
T = datetime.time
ROWS = [
    [("IMG_0001", "IMG_0001"), ("春游01", "春游01"), ("第一张", "第一张"), (1001, "1001"), (7, "0007"),
     (D(2024, 3, 15), "2024-03-15"), (T(13, 45, 30), "13:45:30"), (True, "TRUE"),
     ('=A2&"-"&B2', "IMG_0001-春游01"), ("=D2*2", "2002"), (3.5, "3.50"), (0.25, "25.0%")],
    [("IMG_0002", "IMG_0002"), ("春游02", "春游02"), (None, ""), (2.5, "2.5"), (42, "0042"),
     (D(2000, 1, 1), "2000-01-01"), (T(0, 0, 0), "00:00:00"), (False, "FALSE"),
     ('=UPPER("abc")', "ABC"), ("=1/3", "0.333333333333333"), (0, "0.00"), (1, "100.0%")],
    [("IMG_0001", "IMG_0001"), ("重复", "重复"), ("dup", "dup"), (123456789012345, "123456789012345"),
     (12345, "12345"), (D(1999, 12, 31), "1999-12-31"), (T(23, 59, 59), "23:59:59"), ("=D4>1", "TRUE"),
     ("=C4", "dup"), ("=1/0", "#DIV/0!"), (-1.5, "-1.50"), (-0.125, "-12.5%")],
    [("IMG_0003 ", "IMG_0003 "), ("末尾空格", "末尾空格"), ("两行\n文字", "两行\n文字"), (-42, "-42"),
     (0, "0000"), (D(1900, 3, 1), "1900-03-01"), (T(12, 0, 0), "12:00:00"), ("=1>2", "FALSE"),
     ('=""', ""), ("=0.1+0.2", "0.3"), (1234.567, "1234.57"), (0.0005, "0.1%")],
    [("IMG_0004" + NBSP, "IMG_0004" + NBSP), ("不换行空格", "不换行空格"), ("tab\there", "tab\there"),
     (1234567.891, "1234567.891"), (None, ""), (None, ""), (None, ""), (None, ""),
     (None, ""), (None, ""), (None, ""), (None, "")],
    [("0042", "0042"), ("前导零", "前导零"), (" lead", " lead"), (0.1, "0.1"), (None, ""),
     (None, ""), (None, ""), (None, ""), (None, ""), (None, ""), (None, ""), (None, "")],
    [("IMG_0006", "IMG_0006"), (None, ""), ("empty new name", "empty new name"), (None, ""),
     (None, ""), (None, ""), (None, ""), (None, ""), (None, ""), (None, ""), (None, ""), (None, "")],
    [("照片", "照片"), ("相片", "相片"), ("back\\slash", "back\\slash"), (100000000000000000000, "1E+20"),
     (None, ""), (None, ""), (None, ""), (None, ""), (None, ""), (None, ""), (None, ""), (None, "")],
]
SHEET2 = ("Sheet2", ["old", "new"], [[("a", "a"), ("b", "b")], [(1, "1"), (2, "2")], [("c", "c"), (None, "")]])
# A hidden worksheet is still listed: a user may keep the table on a hidden sheet.
SHEET3 = ("隐藏", ["键"], [[("hidden", "hidden")]])


def escaped(text):
    return (text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r"))


def write_expected(name, sheets):
    """expected/NAME.sheets.txt: the sheet names; expected/NAME.N.tsv (N from 1): titles, then rows."""
    out = os.path.join(HERE, "expected")
    os.makedirs(out, exist_ok=True)
    if all(sheet_name for sheet_name, _, _ in sheets):
        with open(os.path.join(out, name + ".sheets.txt"), "w", encoding="utf-8", newline="\n") as f:
            for sheet_name, _, _ in sheets:
                f.write(sheet_name + "\n")
    for index, (_, titles, rows) in enumerate(sheets, start=1):
        with open(os.path.join(out, "%s.%d.tsv" % (name, index)), "w", encoding="utf-8", newline="\n") as f:
            f.write(tsv_text(titles, rows))


def tsv_text(titles, rows):
    if not titles and not rows:
        return ""  # an empty sheet: no titles, no rows
    lines = ["\t".join(escaped(t) for t in titles)]
    lines += ["\t".join(escaped(shown) for _, shown in row) for row in rows]
    return "".join(line + "\n" for line in lines)


def plain_value(value, shown):
    """What a writer without formulas stores instead of a formula: its result."""
    if isinstance(value, str) and value.startswith("="):
        if shown in ("TRUE", "FALSE"):
            return shown == "TRUE"
        if shown == "#DIV/0!" or shown == "":
            return shown
        try:
            return float(shown)
        except ValueError:
            return shown
    return value


def make_openpyxl(path, sheets, formulas):
    book = openpyxl.Workbook()
    book.remove(book.active)
    for sheet_name, titles, rows in sheets:
        sheet = book.create_sheet(sheet_name)
        if sheet_name == SHEET3[0]:
            sheet.sheet_state = "hidden"
        for column, title in enumerate(titles, start=1):
            if title:
                sheet.cell(row=1, column=column, value=title)
        for r, row in enumerate(rows, start=2):
            for column, (value, shown) in enumerate(row, start=1):
                if not formulas:
                    value = plain_value(value, shown)
                if value is None:
                    continue
                cell = sheet.cell(row=r, column=column, value=value)
                fmt = FORMATS[column - 1] if sheet_name == sheets[0][0] else None
                if fmt and not (isinstance(value, str) and not value.startswith("=")):
                    cell.number_format = fmt
    book.save(path)


def make_xlwt(path):
    """An .xls written by xlwt: the first sheet with stored values in place of formulas, a sheet of
    many strings (its shared string table runs over several CONTINUE records, strings split across
    them, Latin and Chinese mixed), and an empty sheet."""
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("对应表")
    for column, title in enumerate(TITLES):
        if title:
            sheet.write(0, column, title)
    styles = {}
    for r, row in enumerate(ROWS, start=1):
        for column, (value, shown) in enumerate(row):
            value = plain_value(value, shown)
            if value is None:
                continue
            fmt = FORMATS[column]
            if value == "#DIV/0!":
                continue  # xlwt writes no error cells
            if isinstance(value, datetime.time):
                value = (value.hour * 3600 + value.minute * 60 + value.second) / 86400.0
            if fmt and not isinstance(value, (str, bool)):
                style = styles.setdefault(fmt, xlwt.easyxf(num_format_str=fmt))
                sheet.write(r, column, value, style)
            else:
                sheet.write(r, column, value)
    long_sheet = book.add_sheet("长文本")
    long_rows = long_strings()
    long_sheet.write(0, 0, "序号")
    long_sheet.write(0, 1, "文本")
    for r, text in enumerate(long_rows, start=1):
        long_sheet.write(r, 0, r)
        long_sheet.write(r, 1, text)
    book.add_sheet("空")
    book.save(path)
    xlwt_rows = [[(v, s) if v != "#DIV/0!" and s != "#DIV/0!" else (None, "") for v, s in row] for row in ROWS]
    return [("对应表", TITLES, xlwt_rows),
            ("长文本", ["序号", "文本"], [[(r, str(r)), (t, t)] for r, t in enumerate(long_rows, start=1)]),
            ("空", [], [])]


def long_strings():
    texts = []
    for i in range(1200):
        if i % 3 == 0:
            texts.append("latin-%04d-" % i + "x" * (i % 97))
        elif i % 3 == 1:
            texts.append("中文%04d" % i + "字" * (i % 61))
        else:
            texts.append("mixed-%04d-混合" % i + "ab" * (i % 41))
    return texts


def soffice_convert(source, target_ext, outdir, filter_name=None):
    spec = target_ext if filter_name is None else "%s:%s" % (target_ext, filter_name)
    profile = tempfile.mkdtemp(prefix="lo-profile-")
    try:
        subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless",
                        "--convert-to", spec, "--outdir", outdir, source],
                       check=True, stdout=subprocess.DEVNULL)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    return os.path.join(outdir, os.path.splitext(os.path.basename(source))[0] + "." + target_ext)


# Where LibreOffice, reading a file back, shows a cell otherwise than Excel does, and the file holds
# what Excel would show: a BOOLERR cell of an .xls shows as 1/0, General shows 1E+020, and the tab
# of an .ods text (<text:tab/>) is dropped.
LIBREOFFICE_QUIRKS = {("1", "TRUE"), ("0", "FALSE"), ("1E+020", "1E+20"), ("tabhere", "tab\there")}


def check_lo_csv(workbook, titles, rows, work):
    """LibreOffice's CSV of the first sheet (cells as shown, UTF-8) must equal the expected texts."""
    outdir = tempfile.mkdtemp(prefix="check-", dir=work)
    produced = soffice_convert(workbook, "csv", outdir, 'Text - txt - csv (StarCalc):44,34,76,1')
    with open(produced, encoding="utf-8", newline="") as f:
        got = list(csv.reader(f))
    want = [titles] + [[shown for _, shown in row] for row in rows]
    width = len(titles)
    got = [r + [""] * (width - len(r)) for r in got]
    if len(got) != len(want):
        raise SystemExit("%s: LibreOffice shows %d rows" % (workbook, len(got)))
    for g_row, w_row in zip(got, want):
        for g, w in zip(g_row, w_row):
            if g != w and (g, w) not in LIBREOFFICE_QUIRKS:
                raise SystemExit("%s: LibreOffice shows %r where %r is expected" % (workbook, g, w))
    return produced


def check_xlrd(path, sheet_names):
    book = xlrd.open_workbook(path)
    if book.sheet_names() != sheet_names:
        raise SystemExit("%s: xlrd lists %r" % (path, book.sheet_names()))


def main():
    sheets = [("对应表", TITLES, ROWS), SHEET2, SHEET3]
    work = tempfile.mkdtemp(prefix="zorvane-fixtures-")
    try:
        source = os.path.join(work, "full.xlsx")
        make_openpyxl(source, sheets, formulas=True)
        for ext in ("xls", "xlsx", "ods"):
            outdir = os.path.join(work, "out-" + ext)
            os.makedirs(outdir)
            made = soffice_convert(source, ext, outdir)
            check_lo_csv(made, TITLES, ROWS, work)
            shutil.copy(made, os.path.join(HERE, "full." + ext))
        check_xlrd(os.path.join(HERE, "full.xls"), [s[0] for s in sheets])
        write_expected("full", sheets)

        # CSV as LibreOffice saves the first sheet (cells as shown), re-encoded the ways a user meets
        # it; a CSV cell is its text, so the expected texts are the file's own fields.
        csv_made = check_lo_csv(os.path.join(HERE, "full.xlsx"), TITLES, ROWS, work)
        with open(csv_made, "rb") as f:
            utf8 = f.read()
        text = utf8.decode("utf-8")
        for name, data in (("full-utf8.csv", utf8), ("full-utf8-bom.csv", b"\xef\xbb\xbf" + utf8),
                           ("full-gb18030.csv", text.encode("gb18030"))):
            with open(os.path.join(HERE, name), "wb") as f:
                f.write(data)
        fields = list(csv.reader(io.StringIO(text, newline="")))
        write_expected("full-csv", [("", fields[0], [[(t, t) for t in row] for row in fields[1:]])])

        plain = [("对应表", TITLES, ROWS), SHEET2, SHEET3]
        make_openpyxl(os.path.join(HERE, "openpyxl.xlsx"), plain, formulas=False)
        write_expected("openpyxl", plain)

        xlwt_sheets = make_xlwt(os.path.join(HERE, "xlwt.xls"))
        check_xlrd(os.path.join(HERE, "xlwt.xls"), [s[0] for s in xlwt_sheets])
        write_expected("xlwt", xlwt_sheets)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
