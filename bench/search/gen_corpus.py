#!/usr/bin/env python3
"""Deterministic benchmark disc: nested folders of German HTML pages with
titles, umlauts written both as character entities and as Windows-1252 bytes.

usage: gen_corpus.py OUTDIR [PAGES] [PAGE_BYTES]   (default 20000 pages of about 10 KB)
"""
import os
import random
import sys

WORDS = """Haus Baum Wald Wiese Fluss Berg Stadt Dorf Kirche Schule Garten Strasse Fenster
Tür Brücke Mühle Bäcker Käse Apfel Birne Kirsche Tomate Gurke Suppe Brot Milch Zucker Salz
Sommer Winter Frühling Herbst Regen Schnee Sonne Mond Sterne Himmel Wolke Gewitter
Leuchtturm Wattenmeer Bernstein Möwe Hafen Fähre Schiff Segel Anker Insel Küste Düne
Großmutter Großvater Mädchen Junge Freund Nachbar Lehrer Ärztin Bürgermeister Händler
Bücher Zeitung Brief Karte Urkunde Rechnung Vertrag Gesetz Ordnung Verwaltung Behörde
Maschine Motor Getriebe Schraube Werkzeug Hammer Säge Zange Leiter Gerüst Ziegel Mörtel
schön groß klein grün blau rot gelb weiß schwarz fröhlich traurig müde wach schnell
langsam früh spät heute morgen gestern immer niemals oft selten überall nirgends
laufen gehen fahren fliegen schwimmen lesen schreiben rechnen zählen messen wiegen
Übung Änderung Öffnung Prüfung Größe Höhe Länge Breite Tiefe Stärke Wärme Kälte""".split()

ENTITIES = {"ä": "&auml;", "ö": "&ouml;", "ü": "&uuml;", "Ä": "&Auml;", "Ö": "&Ouml;",
            "Ü": "&Uuml;", "ß": "&szlig;"}


def entity(word):
    return "".join(ENTITIES.get(c, c) for c in word)


def main():
    out = sys.argv[1]
    pages = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
    size = int(sys.argv[3]) if len(sys.argv) > 3 else 10000
    rnd = random.Random(4711)
    per_folder = 100
    total = 0
    for n in range(pages):
        folder = os.path.join(out, "TEIL%02d" % (n // 1000), "KAP%02d" % ((n // per_folder) % 10))
        if n % per_folder == 0:
            os.makedirs(folder, exist_ok=True)
        as_bytes = n % 2 == 1  # every other page writes umlauts as bytes
        title = " ".join(rnd.choice(WORDS) for _ in range(3))
        parts = ["<HTML>\r\n<HEAD>\r\n<TITLE>%s %d</TITLE>\r\n</HEAD>\r\n<BODY>\r\n<H1>%s</H1>\r\n"
                 % (title if as_bytes else entity(title), n, title if as_bytes else entity(title))]
        length = sum(len(p) for p in parts)
        while length < size:
            sentence = " ".join(rnd.choice(WORDS) for _ in range(rnd.randint(6, 14)))
            if not as_bytes:
                sentence = entity(sentence)
            if rnd.random() < 0.3:
                sentence = sentence.replace(" ", " <B>", 1) + "</B>"
            para = "<P>%s.</P>\r\n" % sentence
            parts.append(para)
            length += len(para)
        parts.append("<P><A HREF=\"../KAP00/S%05d.HTM\">weiter</A></P>\r\n</BODY>\r\n</HTML>\r\n" % n)
        data = "".join(parts).encode("cp1252")
        with open(os.path.join(folder, "S%05d.HTM" % n), "wb") as f:
            f.write(data)
        total += len(data)
    print("%d pages, %d bytes" % (pages, total))


if __name__ == "__main__":
    main()
