#!/usr/bin/env python3
"""Writes a benchmark archive. Usage: make_archive.py OUT.zip [SHAPE]
  large (default): nested folders of text-like files and of incompressible
                   data, deflated, about 300 MB
  small:           20,000 text files of about 3 KB
  tiny:            100,000 files of 20-200 bytes"""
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

shape = sys.argv[2] if len(sys.argv) > 2 else "large"


def many(z, count, low, high):
    total = 0
    for i in range(count):
        data = text(rng.randint(low, high))
        z.writestr("teil%02d/kapitel%03d/datei%06d.txt" % (i % 20, i % 500, i), data)
        total += len(data)
    return total


with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
    total = 0
    if shape == "small":
        total = many(z, 20_000, 2_000, 4_000)
    elif shape == "tiny":
        total = many(z, 100_000, 20, 200)
    for i in range(2400 if shape == "large" else 0):
        folder = "docs/teil%02d/kapitel%02d" % (i % 12, i % 37)
        data = text(rng.randint(20_000, 400_000))
        z.writestr("%s/seite%04d.txt" % (folder, i), data)
        total += len(data)
    for i in range(200 if shape == "large" else 0):
        folder = "daten/block%02d/%02d" % (i % 8, i % 5)
        data = os.urandom(rng.randint(500_000, 1_500_000))
        z.writestr("%s/daten%03d.bin" % (folder, i), data)
        total += len(data)
print("%s: %.0f MB packed, %.0f MB unpacked" % (out, os.path.getsize(out) / 1e6, total / 1e6))
