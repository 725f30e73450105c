#!/usr/bin/env python3
"""Writes the inputs of run_build_diff.sh from one generated file of records (code page 932,
CR LF): the same records with LF, CR and mixed line ends, every field quoted, TAB-separated,
in UTF-8, and a copy with the dirt that the readers and the line scan must keep: blanks and
quotes in odd places, separators after a lead byte, stray CR and LF, 0x1A, empty lines, lines
of megabytes across the chunks, and a last line without an end."""
import csv
import io
import random
import sys

base, out = sys.argv[1], sys.argv[2]
random.seed(5)
raw = open(base, 'rb').read()
lines = raw.split(b'\r\n')
if lines[-1] == b'':
    lines.pop()


def write(name, data):
    with open(f'{out}/{name}', 'wb') as f:
        f.write(data)


write('base.csv', raw)
write('lf.csv', b'\n'.join(lines) + b'\n')
write('cr.csv', b'\r'.join(lines) + b'\r')
write('mixed.csv', b''.join(l + random.choice([b'\r\n', b'\n', b'\r']) for l in lines))
write('tab.csv', b'\r\n'.join(l.replace(b',', b'\t') for l in lines) + b'\r\n')
write('u8.csv', raw.decode('cp932').encode('utf-8'))
rows = list(csv.reader(io.StringIO(raw.decode('cp932').replace('\r\n', '\n'))))
quoted = io.StringIO()
csv.writer(quoted, quoting=csv.QUOTE_ALL, lineterminator='\r\n').writerows(rows)
write('quoted.csv', quoted.getvalue().encode('cp932'))

pieces = [b' ', b'  ', b'"', b'""', b',', b'\t', b'\x81\x40', b'\x82\xa0', b'\x83\x41', b'\x81,',
          b'\x81"', b'\x81 ', b'\x1a', b'\r', b'\r\r', b'', b'\n']
dirty = []
for line in lines:
    r = random.random()
    if r < 0.15:
        for _ in range(random.randint(1, 3)):
            p = random.randrange(len(line) + 1)
            line = line[:p] + random.choice(pieces) + line[p:]
    elif r < 0.18:
        line = b''
    elif r < 0.1801:
        line = line * random.randint(1000, 20000)
    dirty.append(line)
write('dirty.csv', b'\r\n'.join(dirty))
# 0x1A ends the input: a copy without it reads to the end.
write('dirty_no1a.csv', b'\r\n'.join(dirty).replace(b'\x1a', b'X'))
