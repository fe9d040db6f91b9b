#include "engines/html/HtmlDisplayList.h"

#include "engines/html/HtmlGeometry.h"

#include <QPainter>
#include <QPixmap>
#include <algorithm>

using namespace HtmlGeometry;

void HtmlDisplayList::Clear() {
  // Released, not kept for reuse (see HtmlTextModel::Clear).
  HtmlDisplayList empty;
  empty.piece = piece;
  empty.canvas = canvas;
  empty.canvasImage = canvasImage;
  *this = std::move(empty);
}

void HtmlDisplayList::StartRecording(size_t runs) {
  cmds.clear();
  texts.clear();
  shapes.clear();
  placements.clear();
  borders.clear();
  bands.clear();
  clips.clear();
  clipIdStack.clear();
  if (piece) // about a command per word: grow once at most
    cmds.reserve(runs + runs / 3 + 16);
}

void HtmlDisplayList::EndRecording() {
  clipIdStack.clear();
  recorded = true;
}

void HtmlDisplayList::PushClip(QRect r) {
  if (!clipIdStack.empty() && clipIdStack.back() >= 0)
    r = r.intersected(clips[size_t(clipIdStack.back())]);
  clips.push_back(r);
  clipIdStack.push_back(int(clips.size()) - 1);
}

void HtmlDisplayList::PopClip() {
  if (!clipIdStack.empty())
    clipIdStack.pop_back();
}

void HtmlDisplayList::SetText(HtmlDrawCommand &c, QString t) {
  if (t.isEmpty())
    return;
  texts.push_back(std::move(t));
  c.extra = int(texts.size()) - 1;
}

QRect HtmlDisplayList::BandRect(HtmlDrawCommand::Kind kind, QRect b, int clip) const {
  if (kind == HtmlDrawCommand::Text || kind == HtmlDrawCommand::Marker)
    b.adjust(-2, -2, 2, 2);
  if (clip >= 0)
    b = b.intersected(clips[size_t(clip)]);
  return b;
}

void HtmlDisplayList::Add(HtmlDrawCommand &&c, const QRect &bounds, int font, const std::vector<HtmlRun> &runs) {
  c.clip = clipIdStack.empty() ? -1 : clipIdStack.back();
  if (BandRect(c.kind, bounds, c.clip).isEmpty() && c.kind != HtmlDrawCommand::Border) {
    if ((c.kind == HtmlDrawCommand::Text || c.kind == HtmlDrawCommand::Marker) && c.extra >= 0)
      texts.pop_back();
    return;
  }
  if (c.kind != HtmlDrawCommand::Text || c.run < 0 || runs[size_t(c.run)].rect != bounds ||
      runs[size_t(c.run)].font != font) {
    shapes.push_back({bounds, font});
    c.shape = int(shapes.size()) - 1;
  }
  cmds.push_back(c);
  if (!piece)
    AddToBands(int(cmds.size()) - 1, runs);
}

int HtmlDisplayList::AddBorders(const litehtml::borders &b) {
  // The cells of a table mostly share one border: kept once. Painting reads
  // the sides only.
  auto same = [](const litehtml::border &x, const litehtml::border &y) {
    return x.width == y.width && x.style == y.style && x.color.red == y.color.red && x.color.green == y.color.green &&
           x.color.blue == y.color.blue && x.color.alpha == y.color.alpha;
  };
  if (borders.empty() || !same(borders.back().left, b.left) || !same(borders.back().top, b.top) ||
      !same(borders.back().right, b.right) || !same(borders.back().bottom, b.bottom))
    borders.push_back(b);
  return int(borders.size()) - 1;
}

void HtmlDisplayList::AddToBands(int idx, const std::vector<HtmlRun> &runs) {
  const HtmlDrawCommand &c = cmds[size_t(idx)];
  QRect b = BandRect(c.kind, BoundsOf(c, runs), c.clip);
  int b0 = qMax(0, b.top() / Band), b1 = qMax(0, b.bottom() / Band);
  if (size_t(b1) >= bands.size())
    bands.resize(size_t(b1) + 1);
  for (int i = b0; i <= b1; ++i)
    bands[size_t(i)].push_back(idx);
}

void HtmlDisplayList::MakeBands(const std::vector<HtmlRun> &runs) {
  bands.clear();
  for (size_t i = 0; i < cmds.size(); ++i)
    AddToBands(int(i), runs);
}

void HtmlDisplayList::Append(HtmlDisplayList &p, int y, int fontOffset, int runOffset, const std::vector<int> &imageMap,
                             bool first) {
  const int co = int(clips.size()), po = int(placements.size()), bo = int(borders.size());
  const int xo = int(texts.size()), so = int(shapes.size());
  const QPoint dy(0, y);
  auto shift = [](int v, int by) { return v >= 0 ? v + by : v; };
  ReserveToAppend(clips, p.clips.size());
  for (const QRect &c : p.clips)
    clips.push_back(c.translated(dy));
  for (HtmlImagePlacement pl : p.placements) {
    pl.image = pl.image >= 0 ? imageMap[size_t(pl.image)] : -1;
    pl.clipBox.translate(dy);
    pl.origin += dy;
    placements.push_back(pl);
  }
  ReserveToAppend(borders, p.borders.size());
  borders.insert(borders.end(), p.borders.begin(), p.borders.end());
  ReserveToAppend(shapes, p.shapes.size());
  for (HtmlDrawShape sh : p.shapes) {
    sh.bounds.translate(dy);
    sh.font = shift(sh.font, fontOffset);
    shapes.push_back(sh);
  }
  ReserveToAppend(cmds, p.cmds.size());
  for (HtmlDrawCommand &c : p.cmds) {
    c.clip = shift(c.clip, co);
    c.shape = shift(c.shape, so);
    c.run = shift(c.run, runOffset);
    if (c.kind == HtmlDrawCommand::Image)
      c.extra = shift(c.extra, po);
    else if (c.kind == HtmlDrawCommand::Border)
      c.extra = shift(c.extra, bo);
    else
      c.extra = shift(c.extra, xo);
    cmds.push_back(c);
  }
  ReserveToAppend(texts, p.texts.size());
  for (const QString &t : p.texts)
    texts.push_back(OwnCopy(t));
  if (first) { // the BODY of the first piece gives the canvas
    canvas = p.canvas;
    canvasImage = p.canvasImage >= 0 ? imageMap[size_t(p.canvasImage)] : -1;
  }
}

void HtmlDisplayList::Squeeze() {
  SqueezeSmall(cmds);
  SqueezeSmall(texts);
  SqueezeSmall(shapes);
  SqueezeSmall(borders);
  SqueezeSmall(clips);
}

namespace {

// One replay: the painter's font and pen are remembered between commands.
class Replayer {
public:
  Replayer(const HtmlDisplayList &list, const HtmlReplayInputs &in) : list(list), in(in) {}
  void Run(QPainter &p, const QRect &clip);

  static void DrawBorders(QPainter &p, const QRect &r, const litehtml::borders &b) {
    auto side = [&](const litehtml::border &s, int which) {
      if (s.width <= 0 || s.style == litehtml::border_style_none || s.style == litehtml::border_style_hidden)
        return;
      QColor c = ToQColor(s.color);
      QColor light = c.lighter(150), dark = c.darker(160);
      if (s.style == litehtml::border_style_inset || s.style == litehtml::border_style_groove)
        c = (which == 0 || which == 1) ? dark : light;
      else if (s.style == litehtml::border_style_outset || s.style == litehtml::border_style_ridge)
        c = (which == 0 || which == 1) ? light : dark;
      int w = s.width;
      QRect line;
      switch (which) {
      case 0: // top
        line = QRect(r.left(), r.top(), r.width(), w);
        break;
      case 1: // left
        line = QRect(r.left(), r.top(), w, r.height());
        break;
      case 2: // bottom
        line = QRect(r.left(), r.bottom() - w + 1, r.width(), w);
        break;
      default: // right
        line = QRect(r.right() - w + 1, r.top(), w, r.height());
        break;
      }
      if (s.style == litehtml::border_style_dotted || s.style == litehtml::border_style_dashed) {
        QPen pen(c, w, s.style == litehtml::border_style_dotted ? Qt::DotLine : Qt::DashLine);
        p.setPen(pen);
        QPointF a = which == 0 || which == 2 ? QPointF(line.left(), line.center().y() + 0.5)
                                             : QPointF(line.center().x() + 0.5, line.top());
        QPointF e = which == 0 || which == 2 ? QPointF(line.right() + 1, line.center().y() + 0.5)
                                             : QPointF(line.center().x() + 0.5, line.bottom() + 1);
        p.drawLine(a, e);
        p.setPen(Qt::NoPen);
      } else if (s.style == litehtml::border_style_double && w >= 3) {
        int t = w / 3;
        QRect a = line, e = line;
        if (which == 0 || which == 2) {
          a.setHeight(t);
          e.setTop(line.bottom() - t + 1);
        } else {
          a.setWidth(t);
          e.setLeft(line.right() - t + 1);
        }
        p.fillRect(a, c);
        p.fillRect(e, c);
      } else {
        p.fillRect(line, c);
      }
    };
    side(b.top, 0);
    side(b.left, 1);
    side(b.bottom, 2);
    side(b.right, 3);
  }

  // The text of a text command: its own, or its word in the text model.
  QString TextOf(const HtmlDrawCommand &c) const {
    if (c.extra >= 0)
      return list.texts[size_t(c.extra)];
    if (c.run < 0)
      return {};
    const HtmlRun &r = in.model.runs[size_t(c.run)];
    return QString::fromRawData(in.model.text.constData() + r.start, r.length);
  }

  void DrawText(QPainter &p, const HtmlDrawCommand &c) {
    const int font = list.FontOf(c, in.model.runs);
    HtmlFont *f = FontAt(in.fonts, font);
    if (!f)
      return;
    const QRect &bounds = list.BoundsOf(c, in.model.runs);
    const QString word = TextOf(c);
    QColor color = QColor::fromRgba(c.color);
    const int link =
        c.run >= 0 ? in.model.runs[size_t(c.run)].link : in.model.BlankLinkAt(Key(bounds.left(), bounds.top()));
    if (link >= 0) {
      if (link == in.hoverLink && in.overLinksActive)
        color = in.overLinkColor;
      else if (in.model.visitedLinks.contains(link) && color == in.linkColor)
        color = in.visitedColor;
    }
    // Every setFont makes the painter resolve the font anew: words in a row
    // mostly share theirs.
    if (font != paintFont) {
      p.setFont(f->font);
      paintFont = font;
    }
    if (qint64(color.rgba()) != paintPen) {
      p.setPen(color);
      paintPen = color.rgba();
    }
    const int baseline = bounds.top() + f->ascent;
    p.drawText(QPoint(bounds.left(), baseline), word);
    if (f->fakeBold)
      p.drawText(QPoint(bounds.left() + 1, baseline), word);
    if (c.run >= 0 && in.selLength > 0) {
      const HtmlRun &r = in.model.runs[size_t(c.run)];
      int a = qMax(in.selStart, r.start) - r.start, e = qMin(in.selStart + in.selLength, r.start + r.length) - r.start;
      if (e > a) {
        int x0 = bounds.left() + f->metrics.horizontalAdvance(word.left(a));
        int x1 = bounds.left() + f->metrics.horizontalAdvance(word.left(e));
        QRect h(x0, bounds.top(), x1 - x0, qMax(bounds.height(), f->metrics.height()));
        // The blank up to the next selected word on the same line is selected too.
        QRect gap;
        if (e == r.length && size_t(c.run + 1) < in.model.runs.size()) {
          const HtmlRun &next = in.model.runs[size_t(c.run + 1)];
          if (next.start < in.selStart + in.selLength && next.rect.top() == r.rect.top() &&
              next.rect.left() > bounds.right())
            gap = QRect(x1, h.top(), next.rect.left() - x1, h.height());
        }
        p.save();
        p.fillRect(h, QColor(0, 0, 0x80));
        if (!gap.isEmpty())
          p.fillRect(gap, QColor(0, 0, 0x80));
        p.setClipRect(h, Qt::IntersectClip);
        p.setPen(Qt::white);
        p.drawText(QPoint(bounds.left(), baseline), word);
        if (f->fakeBold)
          p.drawText(QPoint(bounds.left() + 1, baseline), word);
        p.restore();
      }
    }
  }

  void DrawImage(QPainter &p, const HtmlDrawCommand &c) {
    if (!in.viewImages) {
      if (c.imgElement) {
        p.save();
        p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(list.BoundsOf(c, in.model.runs).adjusted(0, 0, -1, -1));
        p.restore();
      }
      return;
    }
    const HtmlImagePlacement &pl = list.placements[size_t(c.extra)];
    if (pl.image < 0) {
      if (c.imgElement) {
        p.save();
        p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
        p.drawRect(list.BoundsOf(c, in.model.runs).adjusted(0, 0, -1, -1));
        p.restore();
      }
      return;
    }
    const QImage &img = in.images[size_t(pl.image)];
    QSize sz = pl.size.isEmpty() ? img.size() : pl.size;
    if (sz.isEmpty())
      return;
    if (c.imgElement || pl.repeat == litehtml::background_repeat_no_repeat) {
      p.drawImage(QRect(pl.origin, sz), img);
      return;
    }
    p.save();
    p.setClipRect(pl.clipBox, Qt::IntersectClip);
    QImage scaled = sz == img.size() ? img : img.scaled(sz);
    QRect area = pl.clipBox;
    int x0 = pl.origin.x(), y0 = pl.origin.y();
    if (pl.repeat == litehtml::background_repeat_repeat || pl.repeat == litehtml::background_repeat_repeat_x)
      while (x0 > area.left())
        x0 -= sz.width();
    if (pl.repeat == litehtml::background_repeat_repeat || pl.repeat == litehtml::background_repeat_repeat_y)
      while (y0 > area.top())
        y0 -= sz.height();
    QRect fill(x0, y0, pl.repeat == litehtml::background_repeat_repeat_y ? sz.width() : area.right() - x0 + 1,
               pl.repeat == litehtml::background_repeat_repeat_x ? sz.height() : area.bottom() - y0 + 1);
    p.drawTiledPixmap(fill, QPixmap::fromImage(scaled));
    p.restore();
  }

  void DrawMarker(QPainter &p, const HtmlDrawCommand &c) {
    QColor color = QColor::fromRgba(c.color);
    const QRect r = list.BoundsOf(c, in.model.runs);
    auto type = litehtml::list_style_type(c.marker);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    if (type == litehtml::list_style_type_disc) {
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawEllipse(r);
    } else if (type == litehtml::list_style_type_circle) {
      p.setPen(QPen(color, 1));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5));
    } else if (type == litehtml::list_style_type_square) {
      p.fillRect(r, color);
    } else {
      const int font = list.FontOf(c, in.model.runs);
      HtmlFont *f = FontAt(in.fonts, font);
      if (f) {
        p.setFont(f->font);
        p.setPen(color);
        const QString text = TextOf(c);
        int w = f->metrics.horizontalAdvance(text);
        int baseline = r.bottom() + 1 - (r.height() - f->ascent) / 2;
        p.drawText(QPoint(r.right() + 1 - w, baseline), text);
      }
    }
    p.restore();
  }

private:
  const HtmlDisplayList &list;
  const HtmlReplayInputs &in;
  int paintFont = -1;   // the font and pen the painter has while a display list is painted
  qint64 paintPen = -1; // -1: not known
};

void Replayer::Run(QPainter &p, const QRect &clip) {
  int b0 = qMax(0, clip.top() / Band), b1 = qMax(0, clip.bottom() / Band);
  std::vector<int> todo;
  for (int b = b0; b <= b1 && size_t(b) < list.bands.size(); ++b)
    todo.insert(todo.end(), list.bands[size_t(b)].begin(), list.bands[size_t(b)].end());
  if (b1 > b0) {
    std::sort(todo.begin(), todo.end());
    todo.erase(std::unique(todo.begin(), todo.end()), todo.end());
  }
  int currentClip = -2;
  p.setPen(Qt::NoPen);
  paintFont = -1;
  paintPen = -1;
  for (int i : todo) {
    const HtmlDrawCommand &c = list.cmds[size_t(i)];
    QRect b = list.BoundsOf(c, in.model.runs).adjusted(-2, -2, 2, 2);
    if (!b.intersects(clip))
      continue;
    if (c.background && !in.printBackgrounds)
      continue;
    if (c.clip != currentClip) {
      if (c.clip >= 0)
        p.setClipRect(list.clips[size_t(c.clip)].intersected(clip));
      else
        p.setClipRect(clip);
      currentClip = c.clip;
    }
    switch (c.kind) {
    case HtmlDrawCommand::Text: DrawText(p, c); break;
    case HtmlDrawCommand::Fill: p.fillRect(list.BoundsOf(c, in.model.runs), QColor::fromRgba(c.color)); break;
    case HtmlDrawCommand::Image: DrawImage(p, c); break;
    case HtmlDrawCommand::Border:
      DrawBorders(p, list.BoundsOf(c, in.model.runs), list.borders[size_t(c.extra)]);
      paintPen = -1;
      break;
    case HtmlDrawCommand::Marker: DrawMarker(p, c); break;
    }
  }
}

} // namespace

void HtmlDisplayList::Replay(QPainter &p, const QRect &clip, const QPoint &origin, bool withCanvas,
                             const HtmlReplayInputs &in) const {
  p.save();
  p.translate(origin);
  if (withCanvas) {
    p.fillRect(clip, canvas);
    if (canvasImage >= 0 && in.viewImages && in.printBackgrounds) {
      const QImage &img = in.images[size_t(canvasImage)];
      if (!img.isNull()) {
        QRect fill = clip;
        fill.setLeft(clip.left() - clip.left() % img.width());
        fill.setTop(clip.top() - clip.top() % img.height());
        p.save();
        p.setClipRect(clip, Qt::IntersectClip);
        p.drawTiledPixmap(fill, QPixmap::fromImage(img));
        p.restore();
      }
    }
  }
  Replayer(*this, in).Run(p, clip);
  p.restore();
}
