#include "uSponsor.h"

#include "Global.h"

#include "engines/html/TFrameViewer.h"
#include "platform/Files.h"
#include "platform/Fonts.h"
#include "platform/ReportingApplication.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

namespace {
constexpr int ButtonbarHeight = 31;
}

TSponsorForm::TSponsorForm(QWidget *owner)
    : QDialog(owner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      SponsorFrame(new TFrameViewer(this)), links(SponsorFrame), dispatch(links, *this, LinkDispatch::Kind::Sponsor) {
  setObjectName(QStringLiteral("SponsorForm"));
  setSizeGripEnabled(false);

  SponsorFrame->setObjectName(QStringLiteral("SponsorFrame"));
  PageViewDefaults d = SponsorFrame->Defaults();
  d.DefFontName = QStringLiteral("MS Sans Serif");
  d.DefPreFontName = QStringLiteral("Courier New");
  d.DefFontSize = 10;
  d.DefBackground = Qt::white;
  d.DefFontColor = Qt::black;
  d.DefOverLinkColor = QColor(0, 0, 0x80); // navy
  d.VisitedMaxCount = 5;
  SponsorFrame->SetDefaults(d);
  SponsorFrame->SetHistoryMaxCount(30);
  SponsorFrame->SetImageCacheCount(0);
  SponsorFrame->SetfvOptions(fvNoBorder | fvOverLinksActive);
  SponsorFrame->SetDefaultCursorSlot(0); // arrow
  SponsorFrame->OnHotSpotTargetClick = [this](QObject *, const QString &target, const QString &url, bool &handled) {
    SponsorFrameHotSpotTargetClick(target, url, handled);
  };

  Buttonbar = new QWidget(this);
  Buttonbar->setObjectName(QStringLiteral("Buttonbar"));
  Buttonbar->setFixedHeight(ButtonbarHeight);
  OkBtn = new QPushButton(QStringLiteral("Weitere Info..."), Buttonbar);
  OkBtn->setObjectName(QStringLiteral("OkBtn"));
  // At least the designed width, and room for the caption in the fonts used here.
  OkBtn->setFixedSize(qMax(85, OkBtn->sizeHint().width() + 8), 25);
  OkBtn->setDefault(true);
  OkBtn->setAutoDefault(true);
  CancelBtn = new QPushButton(QStringLiteral("Schließen"), Buttonbar);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  CancelBtn->setFixedSize(75, 25);
  CancelBtn->setAutoDefault(false);
  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, [this] {
    CancelBtnClick();
    reject();
  });
  resize(320, 200 + ButtonbarHeight);
}

TSponsorForm::~TSponsorForm() = default;

void TSponsorForm::Configure(const DiscSettings::SponsorSection &sponsor, const QRect &screen,
                             const QSize &frameEstimate) {
  const QString data = RootFolder + QStringLiteral("DIZERUZA") + Files::PathDelim();
  SponsorPage = data + sponsor.HTML;
  FollowUpPage = data + sponsor.Frame;
  resize(sponsor.Width, sponsor.Height + Buttonbar->height());
  setWindowTitle(sponsor.Title);
  // The window manager gives the frame only once the window is shown; until
  // then the owner's frame stands in for it.
  QSize frame = frameGeometry().size() - geometry().size();
  if (frame.isNull())
    frame = frameEstimate;
  if (sponsor.MaxWidth)
    resize(screen.width() - frame.width(), height());
  move(WindowPosition(sponsor.WindowPos, screen, size() + frame, pos()));
  PageViewDefaults d = SponsorFrame->Defaults();
  if (IsFontInstalled(QStringLiteral("Tahoma")))
    d.DefFontName = QStringLiteral("Tahoma");
  d.DefBackground = sponsor.Background;
  d.DefHotSpotColor = sponsor.Link;
  d.DefFontColor = sponsor.Text;
  d.DefOverLinkColor = sponsor.HiLight;
  d.DefVisitedLinkColor = sponsor.Seen;
  SponsorFrame->SetDefaults(d);
}

QPoint TSponsorForm::WindowPosition(int windowPos, const QRect &screen, const QSize &outer, const QPoint &designed) {
  const int left = screen.left(), top = screen.top();
  const int right = screen.left() + screen.width() - outer.width();
  const int bottom = screen.top() + screen.height() - outer.height();
  switch (windowPos) {
  case 0: return {left + (screen.width() - outer.width()) / 2, top + (screen.height() - outer.height()) / 2};
  case 1: return {left, top};
  case 2: return {right, top};
  case 3: return {left, bottom};
  case 4: return {right, bottom};
  default: return designed;
  }
}

void TSponsorForm::FormActivate() {
  if (!firstActivation)
    return;
  firstActivation = false;
  SponsorFrame->LoadPage(SponsorPage);
  SponsorFrame->ReloadPage();
}

void TSponsorForm::FormResize() {
  if (isMinimized())
    return;
  const int w = width(), h = height();
  SponsorFrame->setGeometry(0, 0, w, h - Buttonbar->height());
  Buttonbar->setGeometry(0, h - Buttonbar->height(), w, Buttonbar->height());
  CancelBtn->move(Buttonbar->width() - 4 - CancelBtn->width(), 4);
  OkBtn->move(CancelBtn->x() - 4 - OkBtn->width(), 4);
}

void TSponsorForm::CancelBtnClick() {
  LinkPath.clear();
  if (mainPageView)
    mainPageView->SetFocus();
}

void TSponsorForm::SponsorFrameHotSpotTargetClick(const QString &target, const QString &url, bool &handled) {
  dispatch.HotSpotTargetClick(target, url, handled);
}

void TSponsorForm::ShowExtractionDialog() {
  if (extractionDialog)
    extractionDialog(this);
}

bool TSponsorForm::event(QEvent *e) {
  const bool result = QDialog::event(e);
  if (e->type() == QEvent::WindowActivate && firstActivation) {
    try {
      FormActivate();
    } catch (const std::exception &error) {
      // The load error of a missing sponsor page, reported like any other.
      ShowGeneralError(error);
    }
  }
  return result;
}

void TSponsorForm::resizeEvent(QResizeEvent *e) {
  QDialog::resizeEvent(e);
  FormResize();
}

void TSponsorForm::keyPressEvent(QKeyEvent *e) {
  // Esc is the cancel button's key: its click handler runs first.
  if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
    CancelBtn->click();
    return;
  }
  QDialog::keyPressEvent(e);
}

TSponsorForm *RunSponsorWindow(QWidget *main, TFrameViewer *mainView, const DiscSettings &settings,
                               std::function<void(QWidget *owner)> extractionDialog) {
  auto *form = new TSponsorForm(main);
  form->SetMainPageView(mainView);
  form->SetExtractionDialog(std::move(extractionDialog));
  form->SetInternalGFX(settings.Layout.InternalGFX);
  QScreen *screen = main && main->screen() ? main->screen() : QGuiApplication::primaryScreen();
  const QSize ownerFrame = main ? main->frameGeometry().size() - main->geometry().size() : QSize();
  form->Configure(settings.Sponsor, screen ? screen->geometry() : QRect(0, 0, 1024, 768), ownerFrame);
  if (form->exec() == QDialog::Accepted && mainView) {
    mainView->LoadPage(form->FollowUpPage);
    mainView->ReloadPage();
  }
  return form;
}
