#!/usr/bin/env python3
"""Writes the benchmark archive: nested folders of text-like files and of
incompressible data, deflated, about 300 MB. Usage: make_archive.py OUT.zip"""
import os
import random
import sys
import zipfile

out = sys.argv[1]
rng = random.Random(4711)
words = [w.encode() for w in (
    "Datei Archiv entpacken Ordner Seite Lumarix Handbuch Kapitel Bild Tabelle "
    "Inhalt Verzeichnis Programm Installation Hinweis Beispiel Größe Länge").split()]

def text(size):
    parts, n = [], 0
    while n < size:
        line = b" ".join(rng.choice(words) for _ in range(rng.randint(4, 14))) + b"\r\n"
        parts.append(line)
        n += len(line)
    return b"".join(parts)[:size]

with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
    total = 0
    for i in range(2400):
        folder = "docs/teil%02d/kapitel%02d" % (i % 12, i % 37)
        data = text(rng.randint(20_000, 400_000))
        z.writestr("%s/seite%04d.txt" % (folder, i), data)
        total += len(data)
    for i in range(200):
        folder = "daten/block%02d/%02d" % (i % 8, i % 5)
        data = os.urandom(rng.randint(500_000, 1_500_000))
        z.writestr("%s/daten%03d.bin" % (folder, i), data)
        total += len(data)
print("%s: %.0f MB packed, %.0f MB unpacked" % (out, os.path.getsize(out) / 1e6, total / 1e6))
