#pragma once
// What litehtml calls back into while it builds, lays out and draws one page
// (or one piece of a big page): fonts, images, addresses, and the drawing
// callbacks, which record into the page's display list. It also keeps what
// laying the page out leaves behind: the text model and the display list.

#include "engines/html/HtmlDisplayList.h"
#include "engines/html/HtmlDocument.h"
#include "engines/html/HtmlFonts.h"
#include "engines/html/HtmlTextModel.h"

#include <litehtml.h>

#include <QHash>
#include <QImage>
#include <QString>
#include <memory>
#include <string>
#include <vector>

class HtmlContainer : public litehtml::document_container {
public:
  explicit HtmlContainer(bool piece = false);

  // Parsing the user-agent style sheet costs as much as a small page: one
  // context per distinct sheet for the whole program. Contexts are only read
  // while documents are created, so pieces on worker threads share them.
  static std::shared_ptr<litehtml::context> ContextFor(const std::string &css);

  // Drops the model and the display list of the last layout.
  void ClearLayout();
  // Lays the tree out at width and builds the text model from it; false when
  // the tree has no root (the model is then empty).
  bool LayOut(litehtml::document &doc, int width);
  // doc.render within the layout budget, flattened when over it.
  static void RenderWithinBudget(litehtml::document &doc, int width);
  // Records the display list, unless it is recorded already or there is no tree.
  void Record(litehtml::document *doc);
  // Appends a laid-out piece whose top is at y in the whole page.
  void AppendPiece(HtmlContainer &piece, int y, bool first);
  // Before the first piece is appended: room for about scale times what it
  // holds, at most limit entries in each list.
  void ReserveForPieces(const HtmlContainer &first, double scale, size_t limit);
  // The index of an image in images (loaded on first use), -1 when it cannot be read.
  int LoadImage(const QString &src);
  // The image at the opacity of what is being drawn (a faded copy below 1).
  int FadedImage(int idx);
  // The address of a link, as the view would open it.
  QString ExpandPath(const QString &link) const;

  // What the page is laid out for.
  PageViewDefaults defaults;
  QString fileName;             // empty for text without a base
  QString baseHref, baseTarget; // BASE of the page
  int layoutWidth = -1;         // -1: not laid out
  bool mediaQueries = false;    // a style sheet asks about the width or the media
  int viewportHeight = 600;
  bool printing = false;
  const bool piece; // one piece of a bigger page

  // What building and laying out leave behind.
  QString title;
  HtmlFontList fonts;
  QHash<QString, int> imageIndex; // resolved address -> index in images, -1 unreadable
  std::vector<QImage> images;
  HtmlTextModel model;
  HtmlDisplayList list;
  HtmlTreeFindings found;
  int docWidth = 0, docHeight = 0;

  // litehtml::document_container
  litehtml::uint_ptr create_font(const litehtml::tchar_t *faceName, int size, int weight, litehtml::font_style italic,
                                 unsigned int decoration, litehtml::font_metrics *fm) override;
  void delete_font(litehtml::uint_ptr) override {}
  int text_width(const litehtml::tchar_t *t, litehtml::uint_ptr hFont) override;
  void draw_text(litehtml::uint_ptr, const litehtml::tchar_t *t, litehtml::uint_ptr hFont, litehtml::web_color color,
                 const litehtml::position &pos) override;
  int pt_to_px(int pt) const override { return pt * 96 / 72; }
  int get_default_font_size() const override;
  const litehtml::tchar_t *get_default_font_name() const override;
  void draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker &m) override;
  void load_image(const litehtml::tchar_t *src, const litehtml::tchar_t *, bool) override;
  void get_image_size(const litehtml::tchar_t *src, const litehtml::tchar_t *, litehtml::size &sz) override;
  void draw_background(litehtml::uint_ptr, const litehtml::background_paint &bg) override;
  void draw_borders(litehtml::uint_ptr, const litehtml::borders &b, const litehtml::position &pos, bool) override;
  void set_caption(const litehtml::tchar_t *caption) override;
  void set_base_url(const litehtml::tchar_t *) override {}
  void link(const std::shared_ptr<litehtml::document> &, const litehtml::element::ptr &) override {}
  void on_anchor_click(const litehtml::tchar_t *, const litehtml::element::ptr &) override {}
  void set_cursor(const litehtml::tchar_t *) override {}
  void transform_text(litehtml::tstring &t, litehtml::text_transform tt) override;
  void import_css(litehtml::tstring &t, const litehtml::tstring &url, litehtml::tstring &) override;
  void set_clip(const litehtml::position &pos, const litehtml::border_radiuses &, bool, bool) override;
  void del_clip() override;
  void get_client_rect(litehtml::position &client) const override;
  std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t *tag, const litehtml::string_map &,
                                                    const std::shared_ptr<litehtml::document> &d) override;
  void get_media_features(litehtml::media_features &m) const override;
  void get_language(litehtml::tstring &language, litehtml::tstring &culture) const override;

private:
  QString BaseFolder() const;
};
