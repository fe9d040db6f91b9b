#include "PageGenerator.h"

#include <QFile>

namespace {

const char *const Words[] = {"Programm", "Disc", "Seite", "Archiv", "starten", "öffnen", "Suche", "Kapitel", "Beispiel",
                             "Text",     "und",  "der",   "die",    "das",     "mit",    "für",   "CD-ROM",  "Datei"};

QString Sentence(int seed, int words) {
  QString s;
  for (int i = 0; i < words; ++i) {
    if (i)
      s += QLatin1Char(' ');
    s += QString::fromUtf8(Words[(seed * 7 + i * 13) % (sizeof(Words) / sizeof(*Words))]);
  }
  return s + QLatin1Char('.');
}

void Write(const QString &path, const QString &html) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly))
    f.write(html.toLatin1());
}

QString Typical() {
  QString h = QStringLiteral("<html><head><title>Typische Seite</title><style><!--\nh2 { color: #003366 }\n"
                             "td.k { background: #e0e0f0 }\n--></style></head>\n<body bgcolor=white link=navy>\n");
  h += QStringLiteral("<table width=100% bgcolor=#1A4D8F cellpadding=6><tr><td><font face=Tahoma size=+2 "
                      "color=white><b>Kopfzeile der Disc</b></font></td></tr></table>\n");
  for (int s = 0; s < 8; ++s) {
    h += QStringLiteral("<h2><a name=t%1>Abschnitt %1</a></h2>\n").arg(s);
    for (int p = 0; p < 3; ++p)
      h += QStringLiteral("<p>%1 <a href=\"seite%2.htm\">%3</a> %4</p>\n")
               .arg(Sentence(s * 10 + p, 30))
               .arg(p)
               .arg(Sentence(p, 3))
               .arg(Sentence(p + 5, 20));
    h += QStringLiteral("<table border=1 cellpadding=3 width=90% align=center>");
    for (int r = 0; r < 5; ++r)
      h += QStringLiteral("<tr><td class=k>%1</td><td>%2</td><td align=right>%3</td></tr>")
               .arg(Sentence(r, 2))
               .arg(Sentence(r + s, 8))
               .arg(r * 17);
    h += QStringLiteral("</table>\n<ul><li>%1<li>%2<li><font size=-1>%3</font></ul>\n")
             .arg(Sentence(s, 6))
             .arg(Sentence(s + 1, 6))
             .arg(Sentence(s + 2, 9));
  }
  return h + QStringLiteral("<hr><p align=center><font size=1>Fußzeile</font></p></body></html>\n");
}

QString Listing() {
  QString h = QStringLiteral("<html><head><title>Verzeichnis</title></head><body>\n<h3>Inhalt von E:\\DATEN</h3>\n"
                             "<table cellpadding=2 cellspacing=0>\n");
  int i = 0;
  while (h.size() < 1024 * 1024) {
    h += QStringLiteral("<tr><td><img src=\"ordner.gif\" width=16 height=16></td><td><a href=\"DATEN/DATEI%1.TXT\">"
                        "DATEI%1.TXT</a></td><td align=right>%2</td><td>24.12.2000 10:%3</td></tr>\n")
             .arg(i)
             .arg(i * 37 % 100000)
             .arg(i % 60, 2, 10, QLatin1Char('0'));
    ++i;
  }
  return h + QStringLiteral("</table></body></html>\n");
}

QString Huge() {
  QString h = QStringLiteral("<html><head><title>Grosse Seite</title></head><body>\n<table border=1>\n");
  for (int r = 0; r < 5000; ++r)
    h += QStringLiteral("<tr><td>%1</td><td>%2</td><td><a href=\"z%1.htm\">Zeile %1</a></td></tr>\n")
             .arg(r)
             .arg(Sentence(r, 12));
  h += QStringLiteral("</table>\n");
  int p = 0;
  while (h.size() < 2900 * 1024)
    h += QStringLiteral("<p>%1</p>\n").arg(Sentence(p++, 60));
  return h + QStringLiteral("</body></html>\n");
}

} // namespace

QStringList WriteBenchmarkPages(const QString &folder) {
  const QStringList paths = {folder + "/typical.htm", folder + "/listing.htm", folder + "/huge.htm"};
  Write(paths[0], Typical());
  Write(paths[1], Listing());
  Write(paths[2], Huge());
  return paths;
}
