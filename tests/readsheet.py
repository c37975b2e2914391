"""Reads back the first worksheet of a workbook written by the program, with tools that are not
the program's own: xlrd for .xls, the ZIP and XML modules for .xlsx, the csv module for .csv.
Prints JSON: the number of sheets, every cell's text row by row, and the kinds of cell met; for a
long .xlsx ("xlsx-ends") the first three rows, the last row and the number of rows."""
import csv
import json
import re
import sys
import zipfile
import xml.etree.ElementTree as ET


def read_xls(path):
    import xlrd
    book = xlrd.open_workbook(path)
    sheet = book.sheet_by_index(0)
    kinds = set()
    rows = []
    for r in range(sheet.nrows):
        row = []
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            kinds.add({xlrd.XL_CELL_EMPTY: "empty", xlrd.XL_CELL_TEXT: "text"}.get(cell.ctype, "other"))
            row.append(cell.value if cell.ctype == xlrd.XL_CELL_TEXT else "")
        rows.append(row)
    return book.nsheets, rows, kinds


NS = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"


def column_index(ref):
    letters = re.match(r"[A-Z]+", ref).group(0)
    index = 0
    for ch in letters:
        index = index * 26 + ord(ch) - 64
    return index - 1


def unescape(text):
    return re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), text)


def read_xlsx(path):
    with zipfile.ZipFile(path) as z:
        sheets = [n for n in z.namelist() if re.match(r"xl/worksheets/sheet\d+\.xml$", n)]
        rows = []
        kinds = set()
        with z.open("xl/worksheets/sheet1.xml") as f:
            for _, el in ET.iterparse(f):
                if el.tag != NS + "row":
                    continue
                r = int(el.get("r")) - 1
                while len(rows) <= r:
                    rows.append([])
                for c in el.findall(NS + "c"):
                    kinds.add("text" if c.get("t") == "inlineStr" else "other")
                    text = "".join(t.text or "" for t in c.iter(NS + "t"))
                    col = column_index(c.get("r"))
                    row = rows[r]
                    while len(row) <= col:
                        row.append("")
                    row[col] = unescape(text)
                el.clear()
    width = max((len(r) for r in rows), default=0)
    return len(sheets), [r + [""] * (width - len(r)) for r in rows], kinds


def read_xlsx_ends(path):
    """A long .xlsx: its first three rows and its last one, and how many rows it has, without
    building them all."""
    ends = []
    count = 0
    last = ""
    with zipfile.ZipFile(path) as z, z.open("xl/worksheets/sheet1.xml") as f:
        rest = ""
        while True:
            chunk = f.read(1 << 20)
            if not chunk:
                break
            pieces = (rest + chunk.decode("utf-8")).split("</row>")
            rest = pieces.pop()
            for piece in pieces:
                row = piece[piece.index("<row "):] + "</row>"
                if count < 3:
                    ends.append(row)
                last = row
                count += 1
    rows = []
    for row in ends + [last]:
        el = ET.fromstring(row.replace("<row ", '<row xmlns="%s" ' % NS[1:-1], 1))
        cells = [""] * 7
        for c in el.findall(NS + "c"):
            cells[column_index(c.get("r"))] = unescape("".join(t.text or "" for t in c.iter(NS + "t")))
        rows.append(cells)
    return 1, rows, {"text"}, count


TEXT_FORMULA = re.compile(r'="((?:[^"]|"")*)"(?:&"((?:[^"]|"")*)")*$')


def shown_text(field):
    """A spreadsheet shows the text formula ="007" (or ="a"&"b") as the text it yields, and a text
    behind the invisible WORD JOINER (U+2060) as that text."""
    if field.startswith("\u2060"):
        return field[1:]
    if not TEXT_FORMULA.match(field):
        return field
    return "".join(part.replace('""', '"') for part in re.findall(r'"((?:[^"]|"")*)"', field[1:]))


def read_csv(path):
    with open(path, newline="", encoding="utf-8-sig") as f:
        rows = [[shown_text(field) for field in row] for row in csv.reader(f)]
    return 1, rows, {"text"}


def main():
    path = sys.argv[1]
    reader = {"xls": read_xls, "xlsx": read_xlsx, "xlsx-ends": read_xlsx_ends, "csv": read_csv}[sys.argv[2]]
    sheets, rows, kinds, *count = reader(path)
    json.dump({"sheets": sheets, "rows": rows, "kinds": sorted(kinds), "rowCount": (count or [len(rows)])[0]},
              sys.stdout, ensure_ascii=False)


main()
