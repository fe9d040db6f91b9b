#pragma once
// Every file the program reads or writes is Windows-1252 at the boundary.

#include <QByteArray>
#include <QString>

QString DecodeWin1252(const QByteArray &bytes);

enum class Unmappable {
  QuestionMark, // plain text files: a character 1252 cannot hold becomes "?"
  HtmlReference // HTML output: it becomes "&#NNNN;"
};
QByteArray EncodeWin1252(const QString &text, Unmappable mode = Unmappable::QuestionMark);

// Reads a whole file as Windows-1252 text; false when it cannot be read.
bool ReadWin1252File(const QString &path, QString &text);
