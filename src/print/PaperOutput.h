#pragma once
// Replays recorded pages onto paper or a preview. When the page's backgrounds
// are not printed, text too pale to read on white paper (white text that sat
// on a coloured cell) is drawn dark instead of vanishing.

#include <QColor>

class QPainter;
struct HtmlPageRecording;

// Text of this colour cannot be read on white paper.
bool IsPaleOnPaper(const QColor &color);

// Draws page index of the recording with the painter's current transform
// mapping paper device pixels (origin: the paper's top-left corner).
void PlayPage(QPainter &painter, const HtmlPageRecording &recording, int index, bool darkenPaleText);
