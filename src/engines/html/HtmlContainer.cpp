#include "engines/html/HtmlContainer.h"

#include "engines/html/HtmlElements.h"
#include "engines/html/HtmlGeometry.h"
#include "engines/html/HtmlLayoutBudget.h"
#include "engines/html/HtmlPrePass.h"
#include "platform/Codec.h"
#include "platform/Files.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QUrl>
#include <map>
#include <mutex>

using namespace HtmlGeometry;

namespace {

QString Roman(int n) {
  static const int v[] = {1000, 900, 500, 400, 100, 90, 50, 40, 10, 9, 5, 4, 1};
  static const char *s[] = {"m", "cm", "d", "cd", "c", "xc", "l", "xl", "x", "ix", "v", "iv", "i"};
  QString r;
  for (int i = 0; i < 13 && n > 0; ++i)
    while (n >= v[i]) {
      r += QLatin1String(s[i]);
      n -= v[i];
    }
  return r;
}
QString Alpha(int n) {
  QString r;
  while (n > 0) {
    --n;
    r.prepend(QChar('a' + n % 26));
    n /= 26;
  }
  return r;
}
QString MarkerText(litehtml::list_style_type t, int index) {
  switch (t) {
  case litehtml::list_style_type_lower_alpha:
  case litehtml::list_style_type_lower_latin: return Alpha(index);
  case litehtml::list_style_type_upper_alpha:
  case litehtml::list_style_type_upper_latin: return Alpha(index).toUpper();
  case litehtml::list_style_type_lower_roman: return Roman(index);
  case litehtml::list_style_type_upper_roman: return Roman(index).toUpper();
  default: return QString::number(index);
  }
}
} // namespace

HtmlContainer::HtmlContainer(bool piece) : piece(piece) { list.piece = piece; }

std::shared_ptr<litehtml::context> HtmlContainer::ContextFor(const std::string &css) {
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<litehtml::context>> contexts;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = contexts.find(css);
  if (it != contexts.end())
    return it->second;
  if (contexts.size() >= 8) // the defaults change rarely; keep a few sheets
    contexts.clear();
  auto ctx = std::make_shared<litehtml::context>();
  ctx->load_master_stylesheet(css.c_str());
  contexts.emplace(css, ctx);
  return ctx;
}

void HtmlContainer::ClearLayout() {
  list.Clear();
  model.Clear();
  found.imgBoxes.clear();
  docWidth = docHeight = 0;
}

bool HtmlContainer::LayOut(litehtml::document &doc, int width) {
  layoutWidth = width;
  RenderWithinBudget(doc, width);
  docWidth = doc.width();
  docHeight = doc.height();
  // A piece's tree is recorded once and freed: its lines (a long table's are
  // some megabytes) go before the text model and the recording grow beside it.
  if (piece)
    DropLineBoxes(doc.root());
  const bool walked = BuildTextModel(
      doc, baseTarget, defaults.DefBackground, piece, [this](const QString &src) { return LoadImage(src); }, model,
      found);
  list.canvas = found.canvas;
  list.canvasImage = found.canvasImage;
  return walked;
}

void HtmlContainer::RenderWithinBudget(litehtml::document &doc, int width) {
  const long long budget = LayoutBudget::For(CountElements(doc.root()));
  for (int attempt = 0;; ++attempt) {
    try {
      // The last attempt lays out nothing but the page's root.
      LayoutBudget within(attempt < 2 ? budget : -1);
      doc.render(width);
      return;
    } catch (const LayoutBudgetExceeded &) {
      FlattenForPlainLayout(doc.root(), attempt == 1);
    }
  }
}

void HtmlContainer::Record(litehtml::document *doc) {
  if (list.recorded || !doc)
    return;
  list.StartRecording(model.runs.size());
  litehtml::position clip(0, 0, qMin(qMax(doc->width(), layoutWidth), Far) + 10, qMin(doc->height(), Far) + 10);
  doc->draw(0, 0, 0, &clip);
  list.EndRecording();
}

void HtmlContainer::ReserveForPieces(const HtmlContainer &p, double scale, size_t limit) {
  auto estimate = [&](size_t n) { return size_t(qMin(double(limit), double(n) * scale * 1.25 + 16)); };
  ReserveFor(list.cmds, estimate(p.list.cmds.size()));
  ReserveFor(list.shapes, estimate(p.list.shapes.size()));
  ReserveFor(list.texts, estimate(p.list.texts.size()));
  ReserveFor(list.borders, estimate(p.list.borders.size()));
  ReserveFor(list.clips, estimate(p.list.clips.size()));
  ReserveFor(model.runs, estimate(p.model.runs.size()));
  ReserveFor(model.links, estimate(p.model.links.size()));
  ReserveFor(model.linkBlanks, estimate(p.model.linkBlanks.size()));
  ReserveFor(model.text, estimate(size_t(p.model.text.size())));
}

void HtmlContainer::AppendPiece(HtmlContainer &p, int y, bool first) {
  const int fo = int(fonts.size()), ro = int(model.runs.size());
  for (auto &f : p.fonts)
    fonts.push_back(std::move(f));
  std::vector<int> imageMap(p.images.size(), -1);
  for (auto it = p.imageIndex.begin(); it != p.imageIndex.end(); ++it) {
    auto mine = imageIndex.find(it.key());
    int idx = -1;
    if (mine != imageIndex.end()) {
      idx = *mine;
    } else {
      if (*it >= 0) {
        images.push_back(p.images[size_t(*it)]);
        idx = int(images.size()) - 1;
      }
      imageIndex.insert(it.key(), idx);
    }
    if (*it >= 0)
      imageMap[size_t(*it)] = idx;
  }
  list.Append(p.list, y, fo, ro, imageMap, first);
  model.Append(p.model, y, fo);
  docWidth = qMax(docWidth, p.docWidth);
  docHeight = int(qMax<qint64>(docHeight, qMin<qint64>(qint64(y) + p.docHeight, INT_MAX / 2)));
}

namespace {
// A colour at the opacity of what is being drawn.
QRgb Faded(QRgb c) {
  const float o = PaintOpacity();
  return o >= 1 ? c : qRgba(qRed(c), qGreen(c), qBlue(c), qRound(qAlpha(c) * o));
}
QRgb Faded(const litehtml::web_color &c) { return Faded(ToQColor(c).rgba()); }
} // namespace

int HtmlContainer::FadedImage(int idx) {
  const int alpha = qRound(PaintOpacity() * 255);
  if (idx < 0 || alpha >= 255)
    return idx;
  const QString key = QStringLiteral("\x01%1 at %2").arg(idx).arg(alpha); // no address starts so
  auto it = imageIndex.find(key);
  if (it != imageIndex.end())
    return *it;
  QImage img = images[size_t(idx)].convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage faded(img.size(), QImage::Format_ARGB32_Premultiplied);
  faded.fill(Qt::transparent);
  {
    QPainter p(&faded);
    p.setOpacity(alpha / 255.0);
    p.drawImage(0, 0, img);
  }
  images.push_back(std::move(faded));
  const int at = int(images.size()) - 1;
  imageIndex.insert(key, at);
  return at;
}

int HtmlContainer::LoadImage(const QString &src) {
  QString path = ExpandPath(src);
  auto it = imageIndex.find(path);
  if (it != imageIndex.end())
    return *it;
  QImage img;
  if (src.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
    // data:[type][;base64],payload - a picture written into the page or sheet.
    const int comma = src.indexOf(QLatin1Char(','));
    if (comma > 0 && src.size() < 8 * 1024 * 1024) {
      const QByteArray payload = src.mid(comma + 1).toLatin1();
      // The header may be percent-encoded (a style attribute's ";" is kept so).
      const QString header = QString::fromLatin1(QByteArray::fromPercentEncoding(src.left(comma).toLatin1()));
      QByteArray bytes = header.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive)
                             ? QByteArray::fromBase64(payload)
                             : QByteArray::fromPercentEncoding(payload);
      QBuffer buffer(&bytes);
      QImageReader reader(&buffer);
      reader.setDecideFormatFromContent(true);
      QSize sz = reader.size();
      if (!sz.isValid() || qint64(sz.width()) * sz.height() <= 40000000)
        img = reader.read();
    }
  }
  QString real = img.isNull() ? Files::Resolve(path) : QString();
  if (img.isNull() && Files::FileExists(real)) {
    QImageReader reader(real);
    reader.setDecideFormatFromContent(true);
    QSize sz = reader.size();
    if (!sz.isValid() || qint64(sz.width()) * sz.height() <= 40000000)
      img = reader.read();
  }
  int idx = -1;
  if (!img.isNull()) {
    images.push_back(img);
    idx = int(images.size()) - 1;
  }
  imageIndex.insert(path, idx);
  return idx;
}
litehtml::uint_ptr HtmlContainer::create_font(const litehtml::tchar_t *faceName, int size, int weight,
                                              litehtml::font_style italic, unsigned int decoration,
                                              litehtml::font_metrics *fm) {
  fonts.push_back(MakeHtmlFont(faceName, size, weight, italic, decoration, defaults, fm));
  return litehtml::uint_ptr(fonts.size()); // 1-based; 0 means none
}

int HtmlContainer::text_width(const litehtml::tchar_t *t, litehtml::uint_ptr hFont) {
  HtmlFont *f = FontAt(fonts, int(hFont) - 1);
  return f && t ? f->Width(t) : 0;
}

void HtmlContainer::draw_text(litehtml::uint_ptr, const litehtml::tchar_t *t, litehtml::uint_ptr hFont,
                              litehtml::web_color color, const litehtml::position &pos) {
  HtmlDrawCommand c;
  c.kind = HtmlDrawCommand::Text;
  c.color = Faded(color);
  const int run = model.RunPlacedAt(Key(pos.x, pos.y));
  if (run >= 0) {
    c.run = run;
    const HtmlRun &r = model.runs[size_t(run)];
    // A word drawn as it stands in the text model is kept there only.
    if (!QAnyStringView::equal(QStringView(model.text).mid(r.start, r.length), QUtf8StringView(t ? t : "")))
      list.SetText(c, U(t));
  } else {
    list.SetText(c, U(t));
  }
  list.Add(std::move(c), ToQRect(pos), int(hFont) - 1, model.runs);
}

int HtmlContainer::get_default_font_size() const {
  return pt_to_px(defaults.DefFontSize > 0 ? defaults.DefFontSize : 12);
}

const litehtml::tchar_t *HtmlContainer::get_default_font_name() const {
  static thread_local std::string name;
  name = defaults.DefFontName.toStdString();
  return name.c_str();
}

void HtmlContainer::draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker &m) {
  if (!m.image.empty()) {
    const int idx = FadedImage(LoadImage(U(m.image.c_str())));
    if (idx >= 0) {
      const QRect box = ToQRect(m.pos);
      HtmlDrawCommand c;
      c.kind = HtmlDrawCommand::Image;
      list.placements.push_back({idx, box, box.topLeft(), box.size(), litehtml::background_repeat_no_repeat});
      c.extra = int(list.placements.size()) - 1;
      list.Add(std::move(c), box, -1, model.runs);
      return;
    }
  }
  HtmlDrawCommand c;
  c.kind = HtmlDrawCommand::Marker;
  c.color = Faded(m.color);
  c.marker = quint8(m.marker_type);
  switch (m.marker_type) {
  case litehtml::list_style_type_disc:
  case litehtml::list_style_type_circle:
  case litehtml::list_style_type_square:
  case litehtml::list_style_type_none: break;
  default:
    list.SetText(c, MarkerText(m.marker_type, m.index > 0 ? m.index : found.ListIndexAt(ToQRect(m.pos))) +
                        QLatin1Char('.'));
    break;
  }
  if (m.marker_type != litehtml::list_style_type_none)
    list.Add(std::move(c), ToQRect(m.pos), int(m.font) - 1, model.runs);
}

void HtmlContainer::load_image(const litehtml::tchar_t *src, const litehtml::tchar_t *, bool) { LoadImage(U(src)); }

void HtmlContainer::get_image_size(const litehtml::tchar_t *src, const litehtml::tchar_t *, litehtml::size &sz) {
  int i = LoadImage(U(src));
  if (i >= 0) {
    sz.width = images[size_t(i)].width();
    sz.height = images[size_t(i)].height();
  } else {
    sz.width = sz.height = 0;
  }
}

void HtmlContainer::draw_background(litehtml::uint_ptr, const litehtml::background_paint &bg) {
  QRect box = ToQRect(bg.clip_box);
  bool isImg = found.imgBoxes.contains(Key(bg.border_box.x, bg.border_box.y)) && !bg.image.empty();
  if (!isImg && bg.is_root)
    return; // the canvas is painted separately
  if (bg.color.alpha > 0 && !isImg) {
    if (!(found.bodyBackground && ToQColor(bg.color) == list.canvas && bg.border_box.width >= found.bodyWidth)) {
      HtmlDrawCommand c;
      c.kind = HtmlDrawCommand::Fill;
      c.background = true;
      c.color = Faded(bg.color);
      list.Add(std::move(c), box, -1, model.runs);
    }
  }
  if (!bg.image.empty()) {
    int idx = FadedImage(LoadImage(U(bg.image.c_str())));
    if (idx < 0 && !isImg)
      return;
    if (!isImg && idx == list.canvasImage && bg.border_box.width >= found.bodyWidth)
      return;
    HtmlDrawCommand c;
    c.kind = HtmlDrawCommand::Image;
    c.imgElement = isImg;
    c.background = !isImg;
    HtmlImagePlacement p{idx, box, QPoint(Coord(bg.position_x), Coord(bg.position_y)),
                         QSize(Extent(bg.image_size.width), Extent(bg.image_size.height)), bg.repeat};
    list.placements.push_back(p);
    c.extra = int(list.placements.size()) - 1;
    list.Add(std::move(c), box, -1, model.runs);
  }
}
void HtmlContainer::draw_borders(litehtml::uint_ptr, const litehtml::borders &b, const litehtml::position &pos, bool) {
  if (b.left.width <= 0 && b.right.width <= 0 && b.top.width <= 0 && b.bottom.width <= 0)
    return;
  HtmlDrawCommand c;
  c.kind = HtmlDrawCommand::Border;
  if (PaintOpacity() < 1) {
    litehtml::borders faded = b;
    for (litehtml::border *side : {&faded.left, &faded.top, &faded.right, &faded.bottom})
      side->color.alpha = qAlpha(Faded(side->color));
    c.extra = list.AddBorders(faded);
  } else {
    c.extra = list.AddBorders(b);
  }
  list.Add(std::move(c), ToQRect(pos), -1, model.runs);
}

void HtmlContainer::set_caption(const litehtml::tchar_t *caption) { title = U(caption).simplified(); }

void HtmlContainer::transform_text(litehtml::tstring &t, litehtml::text_transform tt) {
  QString s = U(t.c_str());
  if (tt == litehtml::text_transform_uppercase)
    s = s.toUpper();
  else if (tt == litehtml::text_transform_lowercase)
    s = s.toLower();
  else if (tt == litehtml::text_transform_capitalize && !s.isEmpty())
    s[0] = s[0].toUpper();
  t = s.toStdString();
}
void HtmlContainer::import_css(litehtml::tstring &t, const litehtml::tstring &url, litehtml::tstring &baseurl) {
  // litehtml hands back the base it is given here with every @import of the
  // sheet: the sheet's own path, so that its imports are found beside it.
  QString link = U(url.c_str()).trimmed();
  const QString sheet = U(baseurl.c_str());
  // litehtml leaves the quotes on @import 'name' (single quotes).
  if (link.size() >= 2 && (link.front() == QLatin1Char('\'') || link.front() == QLatin1Char('"')) &&
      link.back() == link.front())
    link = link.mid(1, link.size() - 2);
  QString path;
  if (!sheet.isEmpty() && QUrl(link).isRelative() && !link.startsWith(QLatin1Char('/')) &&
      !link.startsWith(QLatin1Char('\\')))
    path = Files::Resolve(QDir::cleanPath(QFileInfo(sheet).absolutePath() + QLatin1Char('/') +
                                          QUrl::fromPercentEncoding(link.section(QLatin1Char('?'), 0, 0).toUtf8())));
  else
    path = Files::Resolve(ExpandPath(link));
  QString css;
  QFileInfo fi(path);
  if (fi.isFile() && fi.size() < 4 * 1024 * 1024 && ReadWin1252File(path, css)) {
    css.replace(QLatin1String("<!--"), QLatin1String(" "));
    css.replace(QLatin1String("-->"), QLatin1String(" "));
    t = DataUrlSemicolonsEscaped(css).toStdString();
    baseurl = fi.absoluteFilePath().toStdString();
    if (css.contains(QLatin1String("@media"), Qt::CaseInsensitive))
      mediaQueries = true;
  }
}
void HtmlContainer::set_clip(const litehtml::position &pos, const litehtml::border_radiuses &, bool, bool) {
  list.PushClip(ToQRect(pos));
}

void HtmlContainer::del_clip() { list.PopClip(); }

void HtmlContainer::get_client_rect(litehtml::position &client) const {
  client.x = 0;
  client.y = 0;
  client.width = qMax(1, layoutWidth);
  client.height = viewportHeight;
}
std::shared_ptr<litehtml::element> HtmlContainer::create_element(const litehtml::tchar_t *tag,
                                                                 const litehtml::string_map &,
                                                                 const std::shared_ptr<litehtml::document> &d) {
  return CreatePresentationalElement(tag, d);
}
void HtmlContainer::get_media_features(litehtml::media_features &m) const {
  m.type = printing ? litehtml::media_type_print : litehtml::media_type_screen;
  m.width = qMax(1, layoutWidth);
  m.height = viewportHeight;
  m.device_width = 1280;
  m.device_height = 1024;
  m.color = 8;
  m.color_index = 0;
  m.monochrome = 0;
  m.resolution = 96;
}
void HtmlContainer::get_language(litehtml::tstring &language, litehtml::tstring &culture) const {
  language = "de";
  culture = "DE";
}

QString HtmlContainer::BaseFolder() const {
  QString base = baseHref;
  if (!base.isEmpty()) {
    QString b = base;
    b.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (b.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) {
      b = b.mid(7);
      if (b.startsWith(QLatin1String("localhost/"), Qt::CaseInsensitive))
        b = b.mid(9);
    }
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (!scheme.match(b).hasMatch()) {
      if (!b.startsWith(QLatin1Char('/')) && !fileName.isEmpty())
        b = QFileInfo(fileName).absolutePath() + QLatin1Char('/') + b;
      if (b.endsWith(QLatin1Char('/')))
        return b;
      return b.left(b.lastIndexOf(QLatin1Char('/')) + 1);
    }
  }
  if (!fileName.isEmpty())
    return QFileInfo(fileName).absolutePath() + QLatin1Char('/');
  return Files::CurrentFolder() + QLatin1Char('/');
}

QString HtmlContainer::ExpandPath(const QString &link) const {
  QString l = link.trimmed();
  if (l.isEmpty())
    return fileName;
  static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]+):"));
  auto m = scheme.match(l);
  if (m.hasMatch()) {
    if (m.captured(1).compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
      return link; // another scheme comes back unchanged
    l = l.mid(5);
    while (l.startsWith(QLatin1String("//")) && l.size() > 2 &&
           (l[2] == QLatin1Char('/') || l.startsWith(QLatin1String("///"))))
      l = l.mid(2);
    if (l.startsWith(QLatin1String("//localhost/"), Qt::CaseInsensitive))
      l = l.mid(11);
    else if (l.startsWith(QLatin1String("//")))
      l = l.mid(2);
    l = QUrl::fromPercentEncoding(l.toUtf8());
  }
  l.replace(QLatin1Char('\\'), QLatin1Char('/'));
  QString anchor;
  int hash = l.indexOf(QLatin1Char('#'));
  if (hash >= 0) {
    anchor = l.mid(hash);
    l = l.left(hash);
  }
  if (l.isEmpty())
    return fileName + anchor;
  QString full = l.startsWith(QLatin1Char('/')) ? l : BaseFolder() + l;
  full = QDir::cleanPath(full);
  return QDir::toNativeSeparators(full) + anchor;
}
