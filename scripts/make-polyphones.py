#!/usr/bin/env python3
"""Writes core/naming/rules/polyphones.inc: the Chinese characters with more than one Mandarin
reading, and those readings, from the Unihan data of Debian's unicode-data package.

A reading counts when one of the two modern dictionaries Unihan cites gives it: kXHC1983 (现代汉语词典)
or kTGHZ2013 (通用规范汉字字典). The transliteration rule flags a row whose name holds one of these
characters, so the user can check its reading or decide it in the override list.

Run again when unicode-data changes: python3 scripts/make-polyphones.py
"""
import bz2
import pathlib

SOURCE = pathlib.Path('/usr/share/unicode/Unihan_Readings.txt.bz2')
TARGET = pathlib.Path(__file__).resolve().parent.parent / 'core/naming/rules/polyphones.inc'

readings = {}
with bz2.open(SOURCE, 'rt', encoding='utf-8') as lines:
    for line in lines:
        fields = line.rstrip('\n').split('\t')
        if len(fields) != 3 or fields[1] not in ('kXHC1983', 'kTGHZ2013'):
            continue
        for entry in fields[2].split():
            readings.setdefault(int(fields[0][2:], 16), set()).add(entry.split(':')[1])

rows = [chr(cp) + '\t' + ' '.join(sorted(r)) for cp, r in sorted(readings.items()) if len(r) > 1]
TARGET.write_text('// Made by scripts/make-polyphones.py from Unihan (kXHC1983, kTGHZ2013); do not edit.\n'
                  '// One line per character: the character, a tab, its readings with tone marks.\n'
                  'R"unihan(' + '\n'.join(rows) + '\n)unihan"\n', encoding='utf-8')
