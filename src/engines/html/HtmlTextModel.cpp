#include "engines/html/HtmlTextModel.h"

#include "engines/html/HtmlGeometry.h"

#include <el_space.h>

#include <algorithm>

using namespace HtmlGeometry;

namespace {

bool IsBlock(litehtml::style_display d) {
  return d == litehtml::display_block || d == litehtml::display_list_item || d == litehtml::display_table ||
         d == litehtml::display_table_row || d == litehtml::display_table_caption;
}

// One walk over the laid-out tree, depth first without recursion (old pages
// nest deeply).
class TreeWalk {
public:
  TreeWalk(const QString &baseTarget, bool piece, const std::function<int(const QString &)> &loadImage,
           HtmlTextModel &model, HtmlTreeFindings &found)
      : baseTarget(baseTarget), piece(piece), loadImage(loadImage), m(model), found(found) {}

  void Run(litehtml::element *root);

private:
  struct Frame {
    litehtml::element *el;
    size_t child;
    int link;  // the innermost link around, -1 none
    int title; // the nearest title around, -1 none
    bool pre;
  };
  // Empty named anchors take the place of the next sibling that has a height.
  struct PendingAnchor {
    litehtml::element *parent;
    QString name;
    int fallbackY;
  };

  bool Enter(Frame &f);
  void EnterElement(Frame &f, const QString &tag);
  void CountListItem(litehtml::element *el);
  void Word(const Frame &f);
  void Leave(litehtml::element *el);
  void AddAnchor(const QString &name, litehtml::element *el);
  void Newline();

  const QString &baseTarget;
  const bool piece;
  const std::function<int(const QString &)> &loadImage;
  HtmlTextModel &m;
  HtmlTreeFindings &found;
  std::vector<Frame> stack;
  std::vector<PendingAnchor> pending;
  QHash<const litehtml::element *, int> listCounters;
};

void TreeWalk::AddAnchor(const QString &name, litehtml::element *el) {
  if (m.anchors.contains(name))
    return;
  litehtml::position p = el->get_placement();
  m.anchors.insert(name, qMax(0, p.y));
  if (p.height == 0 && p.width == 0 && el->parent())
    pending.push_back({el->parent().get(), name, qMax(0, p.y)});
}

void TreeWalk::Newline() {
  QString &text = m.text;
  if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) {
    while (text.endsWith(QLatin1Char(' ')))
      text.chop(1);
    text += QLatin1Char('\n');
  }
}

void TreeWalk::Run(litehtml::element *root) {
  stack.push_back({root, 0, -1, -1, false});
  while (!stack.empty()) {
    Frame &f = stack.back();
    litehtml::element *el = f.el;
    if (f.child == 0 && !Enter(f)) {
      stack.pop_back();
      continue;
    }
    if (f.child < el->get_children_count()) {
      litehtml::element *c = el->get_child(int(f.child)).get();
      f.child++;
      // Blanks between blocks are never placed: they do not count.
      while (!pending.empty() && pending.back().parent == el) {
        litehtml::position q = c->get_placement();
        if (q.height <= 0 || c->is_white_space())
          break;
        m.anchors.insert(pending.back().name, q.y);
        pending.pop_back();
      }
      Frame child{c, 0, f.link, f.title, f.pre};
      stack.push_back(child);
      continue;
    }
    Leave(el);
    stack.pop_back();
  }
}

// Entering an element, a word or a blank; false when its children are not walked.
bool TreeWalk::Enter(Frame &f) {
  litehtml::element *el = f.el;
  const char *tagc = el->get_tagName();
  QString tag = U(tagc).toLower();
  if (!tag.isEmpty()) {
    if (el->get_display() == litehtml::display_none || tag == QLatin1String("head"))
      return false;
    EnterElement(f, tag);
    return true;
  }
  if (!el->is_comment())
    Word(f);
  return false;
}

void TreeWalk::EnterElement(Frame &f, const QString &tag) {
  litehtml::element *el = f.el;
  QString &text = m.text;
  if (piece) {
    litehtml::element_position pos = el->get_element_position();
    if (el->get_float() != litehtml::float_none || pos == litehtml::element_position_absolute ||
        pos == litehtml::element_position_fixed)
      found.floats = true;
  }
  if (tag == QLatin1String("a")) {
    const char *href = el->get_attr("href");
    if (href) {
      HtmlLinkRec l;
      l.url = U(href).trimmed();
      l.target = U(el->get_attr("target", "")).trimmed();
      if (l.target.isEmpty())
        l.target = baseTarget;
      m.links.push_back(l);
      f.link = int(m.links.size()) - 1;
    }
    const char *name = el->get_attr("name");
    if (name)
      AddAnchor(U(name), el);
  }
  const char *id = el->get_attr("id");
  if (id)
    AddAnchor(U(id), el);
  if (const char *t = el->get_attr("title")) {
    m.titles.append(U(t));
    f.title = int(m.titles.size()) - 1;
  } else if (tag == QLatin1String("img") && el->get_attr("alt")) {
    m.titles.append(U(el->get_attr("alt")));
    f.title = int(m.titles.size()) - 1;
  }
  if (tag == QLatin1String("panel"))
    m.panelBoxes.push_back(ToQRect(el->get_placement()));
  if (tag == QLatin1String("li"))
    CountListItem(el);
  if (tag == QLatin1String("img")) {
    litehtml::position p = el->get_placement();
    QRect r = ToQRect(p);
    // draw_background sees the border box of the image.
    found.imgBoxes.insert(
        Key(p.x - el->border_left() - el->padding_left(), p.y - el->border_top() - el->padding_top()));
    found.imgBoxes.insert(Key(p.x, p.y));
    m.atoms.push_back(r);
    m.imageBoxes.push_back({r, f.link, f.title});
  }
  if (el->get_attr("title"))
    m.titleBoxes.push_back({ToQRect(el->get_placement()), f.link, f.title});
  if (tag == QLatin1String("body")) {
    const litehtml::background *bg = el->get_background(true);
    if (bg) {
      if (bg->m_color.alpha > 0) {
        found.canvas = ToQColor(bg->m_color);
        found.bodyBackground = true;
      }
      if (!bg->m_image.empty())
        found.canvasImage = loadImage(U(bg->m_image.c_str()));
    }
    found.bodyWidth = el->get_placement().width;
  }
  if (tag == QLatin1String("br"))
    Newline();
  else if (tag == QLatin1String("td") || tag == QLatin1String("th")) {
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')) && !text.endsWith(QLatin1Char('\t'))) {
      while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
      text += QLatin1Char('\t');
    }
  } else if (IsBlock(el->get_display()))
    Newline();
  if (el->get_white_space() == litehtml::white_space_pre || el->get_white_space() == litehtml::white_space_pre_wrap)
    f.pre = true;
}

void TreeWalk::CountListItem(litehtml::element *el) {
  auto parent = el->parent();
  const litehtml::element *key = parent.get();
  auto it = listCounters.find(key);
  int n;
  if (it == listCounters.end()) {
    bool ok = false;
    int start = parent ? U(parent->get_attr("start", "1")).toInt(&ok) : 1;
    n = ok ? start : 1;
  } else {
    n = *it + 1;
  }
  bool ok = false;
  int value = U(el->get_attr("value", "")).toInt(&ok);
  if (ok)
    n = value;
  listCounters.insert(key, n);
  found.listMarks.push_back({ToQRect(el->get_placement()), n});
}

// A word or a blank.
void TreeWalk::Word(const Frame &f) {
  litehtml::element *el = f.el;
  QString &text = m.text;
  litehtml::tstring t;
  el->get_text(t);
  QString w = U(t.c_str());
  bool isSpace = dynamic_cast<litehtml::el_space *>(el) != nullptr;
  litehtml::position p = el->get_placement();
  if (isSpace) {
    if (f.pre || (stack.size() > 1 && stack[stack.size() - 2].pre)) {
      for (QChar c : w)
        text += (c == QLatin1Char('\n') ? QChar('\n') : c == QLatin1Char('\r') ? QChar() : c);
      text.remove(QChar());
    } else if (!text.isEmpty() && !text.endsWith(QLatin1Char(' ')) && !text.endsWith(QLatin1Char('\n')) &&
               !text.endsWith(QLatin1Char('\t')))
      text += QLatin1Char(' ');
    if (f.link >= 0 && p.width > 0) {
      m.linkBlanks.push_back({ToQRect(p), f.link, f.title});
      m.blankLinkAt.insert(Key(p.x, p.y), f.link);
    }
  } else if (!w.isEmpty() && p.width >= 0) {
    HtmlRun r;
    r.start = int(text.size());
    r.length = int(w.size());
    r.rect = ToQRect(p);
    r.font = int(el->get_font()) - 1;
    r.link = f.link;
    r.title = f.title;
    text += w;
    m.runAt.push_back({Key(p.x, p.y), int(m.runs.size())});
    m.runs.push_back(r);
  }
}

void TreeWalk::Leave(litehtml::element *el) {
  while (!pending.empty() && pending.back().parent == el) {
    m.anchors.insert(pending.back().name, pending.back().fallbackY);
    pending.pop_back();
  }
  QString tag = U(el->get_tagName()).toLower();
  if (tag == QLatin1String("tr") || (IsBlock(el->get_display()) && tag != QLatin1String("td")))
    Newline();
}

// How many runs a tree can give at most: its words. Reserved at once, the
// runs of a long table are not copied as they grow, nor again to shed the
// spare room, while its tree is still alive.
size_t WordsBelow(litehtml::element *root) {
  size_t words = 0;
  std::vector<litehtml::element *> todo{root};
  while (!todo.empty()) {
    litehtml::element *el = todo.back();
    todo.pop_back();
    const char *tag = el->get_tagName();
    if (!tag || !*tag) {
      if (!el->is_comment() && !dynamic_cast<litehtml::el_space *>(el))
        ++words;
      continue;
    }
    for (size_t i = 0, n = el->get_children_count(); i < n; ++i)
      todo.push_back(el->get_child(int(i)).get());
  }
  return words;
}

} // namespace

bool BuildTextModel(litehtml::document &doc, const QString &baseTarget, const QColor &defaultCanvas, bool piece,
                    const std::function<int(const QString &)> &loadImage, HtmlTextModel &model,
                    HtmlTreeFindings &found) {
  model.text.clear();
  model.runs.clear();
  model.runAt.clear();
  model.runBands.clear();
  model.links.clear();
  model.titles.clear();
  model.anchors.clear();
  model.panelBoxes.clear();
  model.atoms.clear();
  model.imageBoxes.clear();
  model.titleBoxes.clear();
  model.linkBlanks.clear();
  model.blankLinkAt.clear();
  found.imgBoxes.clear();
  found.listMarks.clear();
  found.canvas = defaultCanvas;
  found.canvasImage = -1;
  found.bodyBackground = false;
  found.bodyWidth = INT_MAX;
  if (!doc.root())
    return false;
  const size_t words = WordsBelow(doc.root().get());
  model.runs.reserve(words);
  model.runAt.reserve(words);
  TreeWalk(baseTarget, piece, loadImage, model, found).Run(doc.root().get());
  std::sort(model.runAt.begin(), model.runAt.end());
  if (piece) { // what stays of a piece waits in memory: without reserve
    if (model.runs.capacity() - model.runs.size() > model.runs.size() / 32)
      model.runs.shrink_to_fit();
    model.text.squeeze();
  }
  return true;
}

int HtmlTreeFindings::ListIndexAt(const QRect &marker) const {
  int best = 1;
  int bestDist = INT_MAX;
  for (const ListMark &m : listMarks) {
    if (m.rect.left() < marker.left() || marker.top() > m.rect.bottom() || marker.bottom() < m.rect.top())
      continue;
    int dist = (m.rect.left() - marker.left()) + 4 * qAbs(m.rect.top() - marker.top());
    if (dist < bestDist) {
      bestDist = dist;
      best = m.index;
    }
  }
  return best;
}

void HtmlTextModel::Clear() {
  // Released, not kept for reuse: a big page's model is tens of megabytes,
  // and the next layout or page needs its room while its trees are built.
  *this = HtmlTextModel();
}

void HtmlTextModel::Finish(QLatin1StringView stream) {
  TrimAndBand();
  MapToStream(stream);
}

void HtmlTextModel::Finish(QStringView stream) {
  TrimAndBand();
  MapToStream(stream);
}

void HtmlTextModel::TrimAndBand() {
  while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char(' ')))
    text.chop(1);
  // Bands of runs for hit testing.
  for (size_t i = 0; i < runs.size(); ++i) {
    const QRect &r = runs[i].rect;
    int b0 = qMax(0, r.top() / Band), b1 = qMax(0, r.bottom() / Band);
    if (size_t(b1) >= runBands.size())
      runBands.resize(size_t(b1) + 1);
    for (int b = b0; b <= b1; ++b)
      runBands[size_t(b)].push_back(int(i));
  }
}

template <class View> void HtmlTextModel::MapToStream(View s) {
  int cursor = 0;
  for (HtmlRun &r : runs) {
    QStringView w = QStringView(text).mid(r.start, r.length);
    int k = cursor;
    while (k < s.size() && (QChar(s[k]).isSpace() && QChar(s[k]) != QChar(0xA0)))
      ++k;
    if (s.mid(k, w.size()).compare(w, Qt::CaseInsensitive) == 0) {
      r.stream = k;
      cursor = k + int(w.size());
      continue;
    }
    int found = -1;
    int limit = qMin(int(s.size()), cursor + 600); // bounded: a word missing from the source costs little
    for (int j = cursor; j + w.size() <= limit; ++j) {
      if (s.mid(j, w.size()).compare(w, Qt::CaseInsensitive) == 0) {
        found = j;
        break;
      }
    }
    if (found >= 0) {
      r.stream = found;
      cursor = found + int(w.size());
    }
  }
}

void HtmlTextModel::ApplyVisited(const QStringList &visitedUrls,
                                 const std::function<QString(const QString &)> &expandPath) {
  visitedLinks.clear();
  if (visitedUrls.isEmpty())
    return;
  QSet<QString> set;
  for (const QString &u : visitedUrls)
    set.insert(u.toUpper());
  // A link is visited once followed: a page seen does not make its anchors
  // visited (a chapter's "Teil 1" ... links would all be at once).
  for (size_t i = 0; i < links.size(); ++i)
    if (set.contains(expandPath(links[i].url).toUpper()))
      visitedLinks.insert(int(i));
}

void HtmlTextModel::Append(HtmlTextModel &p, int y, int fontOffset) {
  const int to = int(text.size()), lo = int(links.size()), tio = int(titles.size());
  const QPoint dy(0, y);
  auto shift = [](int v, int by) { return v >= 0 ? v + by : v; };
  ReserveToAppend(text, size_t(p.text.size()));
  text += p.text;
  ReserveToAppend(links, p.links.size());
  for (const HtmlLinkRec &l : p.links)
    links.push_back({OwnCopy(l.url), OwnCopy(l.target)});
  for (const QString &t : p.titles)
    titles += OwnCopy(t);
  ReserveToAppend(runs, p.runs.size());
  for (HtmlRun r : p.runs) {
    r.start += to;
    r.rect.translate(dy);
    r.font = shift(r.font, fontOffset);
    r.link = shift(r.link, lo);
    r.title = shift(r.title, tio);
    runs.push_back(r);
  }
  for (auto it = p.anchors.begin(); it != p.anchors.end(); ++it)
    if (!anchors.contains(it.key()))
      anchors.insert(OwnCopy(it.key()), *it + y);
  for (const QRect &r : p.panelBoxes)
    panelBoxes.push_back(r.translated(dy));
  for (const QRect &r : p.atoms)
    atoms.push_back(r.translated(dy));
  for (HtmlHitBox b : p.imageBoxes)
    imageBoxes.push_back({b.rect.translated(dy), shift(b.link, lo), shift(b.title, tio)});
  for (HtmlHitBox b : p.titleBoxes)
    titleBoxes.push_back({b.rect.translated(dy), shift(b.link, lo), shift(b.title, tio)});
  ReserveToAppend(linkBlanks, p.linkBlanks.size());
  for (HtmlHitBox b : p.linkBlanks) {
    linkBlanks.push_back({b.rect.translated(dy), shift(b.link, lo), shift(b.title, tio)});
    blankLinkAt.insert(Key(linkBlanks.back().rect.x(), linkBlanks.back().rect.y()), linkBlanks.back().link);
  }
}

void HtmlTextModel::Squeeze() {
  text.squeeze();
  SqueezeSmall(runs);
  SqueezeSmall(links);
  SqueezeSmall(atoms);
  SqueezeSmall(linkBlanks);
}

int HtmlTextModel::RunPlacedAt(qint64 key) const {
  auto it = std::upper_bound(runAt.begin(), runAt.end(), std::make_pair(key, INT_MAX));
  return it != runAt.begin() && (--it)->first == key ? it->second : -1;
}

HtmlHitBox HtmlTextModel::HitAt(const QPoint &pt) const {
  int run = RunAtPoint(pt, true);
  if (run >= 0)
    return {runs[size_t(run)].rect, runs[size_t(run)].link, runs[size_t(run)].title};
  for (const HtmlHitBox &b : linkBlanks)
    if (b.rect.contains(pt))
      return b;
  for (auto it = imageBoxes.rbegin(); it != imageBoxes.rend(); ++it)
    if (it->rect.contains(pt))
      return *it;
  HtmlHitBox best;
  qint64 bestArea = LLONG_MAX;
  for (const HtmlHitBox &b : titleBoxes)
    if (b.rect.contains(pt) && qint64(b.rect.width()) * b.rect.height() < bestArea) {
      bestArea = qint64(b.rect.width()) * b.rect.height();
      best = b;
    }
  return best;
}

int HtmlTextModel::RunAtPoint(const QPoint &pt, bool exact) const {
  int b = pt.y() / Band;
  if (pt.y() < 0 || size_t(b) >= runBands.size())
    return -1;
  int best = -1;
  int bestDist = INT_MAX;
  for (int i : runBands[size_t(b)]) {
    const QRect &r = runs[size_t(i)].rect;
    if (pt.y() < r.top() || pt.y() > r.bottom())
      continue;
    if (pt.x() >= r.left() && pt.x() <= r.right() + 1)
      return i;
    if (!exact) {
      int d = pt.x() < r.left() ? r.left() - pt.x() : pt.x() - r.right();
      if (d < bestDist) {
        bestDist = d;
        best = i;
      }
    }
  }
  return best;
}

int HtmlTextModel::HitTest(const QPoint &pos, const HtmlFontList &fonts) const {
  if (runs.empty())
    return -1;
  int i = RunAtPoint(pos, false);
  if (i < 0) {
    // Nearest line above or below.
    int best = -1;
    long long bestDist = LLONG_MAX;
    for (size_t k = 0; k < runs.size(); ++k) {
      const QRect &r = runs[k].rect;
      long long dy = pos.y() < r.top() ? r.top() - pos.y() : pos.y() > r.bottom() ? pos.y() - r.bottom() : 0;
      long long dx = pos.x() < r.left() ? r.left() - pos.x() : pos.x() > r.right() ? pos.x() - r.right() : 0;
      long long dist = dy * 100000 + dx;
      if (dist < bestDist) {
        bestDist = dist;
        best = int(k);
      }
    }
    i = best;
  }
  const HtmlRun &r = runs[size_t(i)];
  if (pos.x() <= r.rect.left())
    return r.start;
  if (pos.x() > r.rect.right())
    return r.start + r.length;
  HtmlFont *f = FontAt(fonts, r.font);
  if (!f)
    return r.start;
  QStringView w = QStringView(text).mid(r.start, r.length);
  int x = r.rect.left();
  for (int k = 0; k < w.size(); ++k) {
    int cw = f->metrics.horizontalAdvance(w.at(k));
    if (pos.x() < x + cw / 2)
      return r.start + k;
    x += cw;
  }
  return r.start + r.length;
}

QList<QRect> HtmlTextModel::RangeRects(int start, int length, const HtmlFontList &fonts) const {
  QList<QRect> out;
  int end = start + length;
  auto it = std::lower_bound(runs.begin(), runs.end(), start,
                             [](const HtmlRun &r, int s) { return r.start + r.length <= s; });
  for (; it != runs.end() && it->start < end; ++it) {
    HtmlFont *f = FontAt(fonts, it->font);
    int a = qMax(start, it->start) - it->start, e = qMin(end, it->start + it->length) - it->start;
    if (e <= a)
      continue;
    QStringView w = QStringView(text).mid(it->start, it->length);
    int x0 = it->rect.left() + (f ? f->metrics.horizontalAdvance(w.left(a).toString()) : 0);
    int x1 = it->rect.left() + (f ? f->metrics.horizontalAdvance(w.left(e).toString()) : it->rect.width());
    out.append(QRect(x0, it->rect.top(), qMax(1, x1 - x0), it->rect.height()));
  }
  return out;
}

int HtmlTextModel::SourcePosition(int index, const HtmlStreamSource &streamSource) const {
  if (runs.empty() || index < 0)
    return -1;
  auto it = std::upper_bound(runs.begin(), runs.end(), index, [](int i, const HtmlRun &r) { return i < r.start; });
  if (it == runs.begin())
    return runs.front().stream >= 0 ? streamSource[size_t(runs.front().stream)] : -1;
  --it;
  const HtmlRun &r = *it;
  if (r.stream < 0)
    return -1;
  int off = qMin(index - r.start, r.length);
  size_t k = size_t(r.stream + qMin(off, r.length - 1));
  if (k >= streamSource.size())
    return -1;
  int src = streamSource[k];
  return off >= r.length ? src + 1 : src;
}

int HtmlTextModel::AnchorY(const QString &name) const {
  auto it = anchors.find(name);
  if (it == anchors.end()) {
    for (auto i = anchors.begin(); i != anchors.end(); ++i)
      if (i.key().compare(name, Qt::CaseInsensitive) == 0) {
        it = i;
        break;
      }
  }
  if (it == anchors.end())
    return -1;
  return *it;
}

QList<int> HtmlTextModel::PageBreaks(int pageHeight, int total) const {
  QList<int> starts;
  // Hostile pages can be billions of pixels tall: print at most 10,000 pages.
  constexpr int MaxPages = 10000;
  if (pageHeight <= 0)
    return starts;
  pageHeight = qMin(pageHeight, Far);
  std::vector<std::pair<int, int>> spansToKeep;
  spansToKeep.reserve(atoms.size() + runs.size());
  auto add = [&](const QRect &r) {
    if (r.height() > 0 && r.height() < pageHeight)
      spansToKeep.push_back({r.top(), r.bottom() + 1});
  };
  for (const QRect &r : atoms)
    add(r);
  for (const HtmlRun &r : runs)
    add(r.rect);
  std::sort(spansToKeep.begin(), spansToKeep.end());
  // Merge into spans that must not be cut.
  std::vector<std::pair<int, int>> spans;
  for (const auto &a : spansToKeep) {
    if (!spans.empty() && a.first < spans.back().second)
      spans.back().second = qMax(spans.back().second, a.second);
    else
      spans.push_back(a);
  }
  int start = 0;
  starts.append(0);
  while (start + pageHeight < total && starts.size() < MaxPages) {
    int end = start + pageHeight;
    auto it = std::upper_bound(spans.begin(), spans.end(), std::make_pair(end, INT_MAX));
    if (it != spans.begin()) {
      --it;
      if (it->first < end && it->second > end && it->first > start)
        end = it->first;
    }
    if (end <= start)
      end = start + pageHeight;
    starts.append(end);
    start = end;
  }
  return starts;
}
