#include "search/CreateIDX.h"

#include "search/IndexFiles.h"
#include "search/PageText.h"

#include "platform/Errors.h"
#include "platform/Prompts.h"
#include "platform/ReportingApplication.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {

QLabel *Sunken(QWidget *parent, int x, int y, int w, int h) {
  auto *l = new QLabel(parent);
  l->setGeometry(x, y, w, h);
  l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  return l;
}

void Caption(QWidget *parent, const QString &text, int x, int y) {
  auto *l = new QLabel(text, parent);
  l->move(x, y);
  l->adjustSize();
}

// Status texts are shown at once, while the walk is still running.
void Show(QLabel *label, const QString &text) {
  label->setText(text);
  label->repaint();
}

} // namespace

TCreateIDXForm::TCreateIDXForm(IndexBuildSettings s, DocumentTextSource *src, QWidget *parent)
    : QDialog(parent), settings(std::move(s)), source(src) {
  if (!source) {
    ownSource = std::make_unique<PageViewTextSource>();
    source = ownSource.get();
  }
  setWindowTitle(QStringLiteral("Index erstellen"));
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  setFixedSize(582, 218);
  setModal(true);
  Caption(this, QStringLiteral("Pfad:"), 4, 4);
  StaticPath = Sunken(this, 4, 23, 570, 17);
  Caption(this, QStringLiteral("Datei:"), 4, 44);
  StaticFile = Sunken(this, 4, 64, 473, 17);
  Caption(this, QStringLiteral("Worte:"), 492, 44);
  StaticWords = Sunken(this, 492, 64, 81, 17);
  Caption(this, QStringLiteral("Aktion:"), 4, 90);
  StaticAction = Sunken(this, 4, 106, 570, 17);
  ProgressBar = new QProgressBar(this);
  ProgressBar->setGeometry(4, 147, 570, 16);
  ProgressBar->setTextVisible(false);
  ProgressBar->hide();
  CancelBtn = new QPushButton(QStringLiteral("Abbrechen"), this);
  CancelBtn->setGeometry(251, 180, 75, 25);
  connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
}

TCreateIDXForm::~TCreateIDXForm() = default;

bool TCreateIDXForm::Building() const { return builder && builder->Running(); }

void TCreateIDXForm::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  if (parentWidget())
    move(parentWidget()->geometry().center() - rect().center());
  // The build starts once the window is up, like an activation handler.
  if (!pendingBuild) {
    pendingBuild = true;
    QTimer::singleShot(0, this, [this] {
      pendingBuild = false;
      BuildIndex();
    });
  }
}

void TCreateIDXForm::BuildIndex() {
  if (Building())
    return;
  LastError.clear();
  SkippedPages.clear();
  StaticAction->setToolTip(QString());
  CancelBtn->setText(QStringLiteral("Abbrechen"));
  StaticPath->clear();
  StaticFile->clear();
  StaticWords->clear();
  IndexBuildView view;
  view.StaticPath = [this](const QString &t) { Show(StaticPath, t); };
  view.StaticFile = [this](const QString &t) { Show(StaticFile, t); };
  view.StaticWords = [this](const QString &t) { Show(StaticWords, t); };
  view.StaticAction = [this](const QString &t) { Show(StaticAction, t); };
  view.ShowProgress = [this](int maximum) {
    ProgressBar->setMaximum(qMax(maximum, 1));
    ProgressBar->setValue(0);
    ProgressBar->show();
  };
  view.ProgressPosition = [this](int position) { ProgressBar->setValue(qMin(position, ProgressBar->maximum())); };
  view.HideProgress = [this] { ProgressBar->hide(); };
  view.Finish = [this] { CancelBtn->setText(QStringLiteral("Schliessen")); };
  view.Skipped = [this](const QString &line) {
    SkippedPages << line;
    Show(StaticAction, line);
  };
  builder = std::make_unique<IndexBuilder>(settings, *source, view);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    builder->Build();
    QApplication::restoreOverrideCursor();
    // the pages left out stay in view after the build
    if (SkippedPages.size() == 1)
      Show(StaticAction, QStringLiteral("FERTIG; ") + SkippedPages.first());
    else if (!SkippedPages.isEmpty())
      Show(StaticAction, QStringLiteral("FERTIG; %1 Dokumente übersprungen").arg(SkippedPages.size()));
    StaticAction->setToolTip(SkippedPages.join(QLatin1Char('\n')));
  } catch (const LumarixError &e) {
    QApplication::restoreOverrideCursor();
    ProgressBar->hide();
    CancelBtn->setText(QStringLiteral("Schliessen"));
    LastError = e.Message();
    AppPrompts().Error(e.Message());
  } catch (const std::exception &e) {
    // memory running out outside a page: the build ends, the old index stays
    QApplication::restoreOverrideCursor();
    ProgressBar->hide();
    CancelBtn->setText(QStringLiteral("Schliessen"));
    LastError = QString::fromLocal8Bit(e.what());
    ShowGeneralError(e);
  }
}

void TCreateIDXForm::CancelBtnClick() {
  if (Building())
    builder->Cancel();
  else
    accept();
}

void TCreateIDXForm::reject() {
  if (Building())
    builder->Cancel();
  else
    QDialog::reject();
}

bool RunCreateIndex(TCreateIDXForm &form) {
  form.exec();
  return IndexPaths::In(form.Settings().IndexFolder).Present();
}
