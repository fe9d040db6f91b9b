#include "Config.h"

#include "ColorGrid.h"
#include "SpinEdit.h"
#include "engines/html/THTMLViewer.h"
#include "platform/Errors.h"
#include "platform/Fonts.h"
#include "platform/Prompts.h"

#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace {
QString ColorNumber(const QColor &c) { return QString::number(c.red() | (c.green() << 8) | (c.blue() << 16)); }
} // namespace

TConfigForm::TConfigForm(QWidget *parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Optionen"));
  setFixedSize(500, 393);
  if (IsFontInstalled(QStringLiteral("Tahoma")))
    setFont(QFont(QStringLiteral("Tahoma"), 8));

  const auto label = [this](const QString &text, int x, int y) {
    auto *l = new QLabel(text, this);
    l->move(x, y);
    l->adjustSize();
    return l;
  };
  const auto grid = [this](int y, int index) {
    auto *g = new ColorGrid(this);
    g->move(8, y);
    g->OnChange = [this, index] { ColorGridChange(index); };
    return g;
  };
  Label1 = label(QStringLiteral("Hintergrund:"), 8, 4);
  Label2 = label(QStringLiteral("Text:"), 8, 46);
  Label3 = label(QStringLiteral("Text (normal):"), 324, 4);
  Label4 = label(QStringLiteral("Text (formatiert):"), 324, 150);
  Label5 = label(QStringLiteral("Links:"), 8, 88);
  Label6 = label(QStringLiteral("Größe:"), 324, 300);

  OkBtn = new QPushButton(QStringLiteral("Ok"), this);
  OkBtn->setGeometry(324, 356, 80, 27);
  OkBtn->setDefault(true);
  CancelBtn = new QPushButton(QStringLiteral("Abbrechen"), this);
  CancelBtn->setGeometry(412, 356, 80, 27);
  connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });

  ColorGrid1 = grid(20, 0);
  ColorGrid2 = grid(62, 1);
  ColorGrid3 = grid(104, 2);
  ColorGrid4 = grid(146, 3);
  ColorGrid5 = grid(188, 4);

  FontSizeEdit = new SpinEdit(6, 24, this);
  FontSizeEdit->setGeometry(380, 296, 50, 22);
  FontSizeEdit->SetValue(12);
  // Typing, the arrow keys, the wheel and the bounds applied on leaving all
  // reach the preview.
  connect(FontSizeEdit, &QLineEdit::textChanged, this, [this] { FontSizeEditChange(); });

  PreFontListBox = new QListWidget(this);
  PreFontListBox->setGeometry(324, 20, 168, 124);
  PreFontListBox->setSortingEnabled(true);
  FontListBox = new QListWidget(this);
  FontListBox->setGeometry(324, 166, 168, 124);
  FontListBox->setSortingEnabled(true);
  connect(FontListBox, &QListWidget::itemClicked, this, [this] { FontListBoxClick(); });
  connect(PreFontListBox, &QListWidget::itemClicked, this, [this] { PreFontListBoxClick(); });

  FontViewer = new THTMLViewer(this);
  FontViewer->setGeometry(8, 230, 304, 155);
  FontViewer->SetDefFontName(QStringLiteral("Times New Roman"));
  FontViewer->SetDefPreFontName(QStringLiteral("Courier New"));
  FontViewer->SetViewImages(false);
  FontViewer->SethtOptions(0);
  FontViewer->SetDefaultCursorSlot(2);
  FontViewer->SetBorderStyle(htBorderStyle::htFocused);

  Label7 = label(QStringLiteral("Bereits  angezeigte Links:"), 8, 130);
  Label8 = label(QStringLiteral("Maus über Link:"), 8, 172);

  FormCreate();
}

QString TConfigForm::PreviewText() {
  return QStringLiteral("<center><h1>&Uuml;berschrift</h1></center><ul>Standardtext.<li><a "
                        "href=NoWhere>HotSpot</a><li><b>Fett</b><li><i>Kursiv</i><li><code>Text</code></ul><hr>");
}

void TConfigForm::FormCreate() {
  QStringList families = QFontDatabase::families();
  families.sort();
  FontListBox->addItems(families);
  PreFontListBox->addItems(families);
  FontViewer->LoadText(PreviewText());
  Fake.clear();
  for (int i = 0; i < 16; ++i) {
    ColorGrid1->SetForegroundIndex(i);
    Fake.append(ColorNumber(ColorGrid1->ForegroundColor()));
  }
}

ColorGrid *TConfigForm::Grid(int i) const {
  ColorGrid *grids[] = {ColorGrid1, ColorGrid2, ColorGrid3, ColorGrid4, ColorGrid5};
  return grids[i];
}

QColor TConfigForm::PreviewColor(int grid) const {
  switch (grid) {
  case 0: return FontViewer->DefBackground();
  case 1: return FontViewer->DefFontColor();
  case 2: return FontViewer->DefHotSpotColor();
  case 3: return FontViewer->DefVisitedLinkColor();
  default: return FontViewer->DefOverLinkColor();
  }
}

void TConfigForm::SetPreviewColor(int grid, const QColor &c) {
  switch (grid) {
  case 0: FontViewer->SetDefBackground(c); break;
  case 1: FontViewer->SetDefFontColor(c); break;
  case 2: FontViewer->SetDefHotSpotColor(c); break;
  case 3: FontViewer->SetDefVisitedLinkColor(c); break;
  default: FontViewer->SetDefOverLinkColor(c); break;
  }
}

void TConfigForm::SelectEqual(QListWidget *list, const QString &name) {
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->text() == name) {
      list->setCurrentRow(i);
      return;
    }
}

void TConfigForm::showEvent(QShowEvent *e) {
  FormShow();
  QDialog::showEvent(e);
}

void TConfigForm::FormShow() {
  if (ReadMainView) {
    const PageViewDefaults main = ReadMainView();
    FontViewer->SetDefBackground(main.DefBackground);
    FontViewer->SetDefFontName(main.DefFontName);
    FontViewer->SetDefFontColor(main.DefFontColor);
    FontViewer->SetDefFontSize(main.DefFontSize);
    FontViewer->SetDefHotSpotColor(main.DefHotSpotColor);
    FontViewer->SetDefOverLinkColor(main.DefOverLinkColor);
    FontViewer->SetDefVisitedLinkColor(main.DefVisitedLinkColor);
  }
  SelectEqual(FontListBox, FontViewer->DefFontName());
  SelectEqual(PreFontListBox, FontViewer->DefPreFontName());
  FontSizeEdit->SetValue(FontViewer->DefFontSize());
  for (int i = 0; i < 16; ++i)
    for (int g = 0; g < 5; ++g)
      if (ColorNumber(PreviewColor(g)) == Fake.value(i))
        Grid(g)->SetForegroundIndex(i);
  FontViewer->LoadText(PreviewText());
}

void TConfigForm::ColorGridChange(int grid) {
  SetPreviewColor(grid, Grid(grid)->ForegroundColor());
  FontViewer->LoadText(PreviewText());
}

void TConfigForm::FontListBoxClick() {
  if (FontListBox->currentItem())
    FontViewer->SetDefFontName(FontListBox->currentItem()->text());
  FontViewer->LoadText(PreviewText());
}

void TConfigForm::PreFontListBoxClick() {
  if (PreFontListBox->currentItem())
    FontViewer->SetDefPreFontName(PreFontListBox->currentItem()->text());
  FontViewer->LoadText(PreviewText());
}

void TConfigForm::FontSizeEditChange() {
  try {
    FontViewer->SetDefFontSize(StrToInt(FontSizeEdit->text()));
    FontViewer->LoadText(PreviewText());
  } catch (const EConvertError &e) {
    AppPrompts().Error(e.Message());
  }
}

void TConfigForm::OkBtnClick() {
  int size = 0;
  try {
    size = StrToInt(FontSizeEdit->text());
  } catch (const EConvertError &e) {
    AppPrompts().Error(e.Message());
    return; // the dialog stays open
  }
  if (ReadMainView && WriteMainView) {
    PageViewDefaults main = ReadMainView();
    main.DefFontName = FontViewer->DefFontName();
    main.DefFontColor = FontViewer->DefFontColor();
    main.DefFontSize = size;
    main.DefHotSpotColor = FontViewer->DefHotSpotColor();
    main.DefBackground = FontViewer->DefBackground();
    main.DefOverLinkColor = FontViewer->DefOverLinkColor();
    main.DefVisitedLinkColor = FontViewer->DefVisitedLinkColor();
    WriteMainView(main);
  }
  accept();
}

void TConfigForm::CancelBtnClick() { reject(); }
