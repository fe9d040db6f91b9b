#include "search/uActionDlg.h"

#include "search/ScanSearch.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

TFindAnimation::TFindAnimation(QWidget *parent) : QWidget(parent) {
  timer.setInterval(80);
  connect(&timer, &QTimer::timeout, this, [this] {
    frame = (frame + 1) % 32;
    update();
  });
}

void TFindAnimation::Start() { timer.start(); }
void TFindAnimation::Stop() { timer.stop(); }

void TFindAnimation::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int h = height();
  // a folder on the left, a page on the right, the magnifier travelling between
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(QColor(0xFF, 0xD8, 0x60));
  p.drawRect(QRectF(16, h / 2.0 - 12, 36, 26));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(width() - 48, h / 2.0 - 16, 28, 34));
  for (int i = 0; i < 4; ++i)
    p.drawLine(QPointF(width() - 44, h / 2.0 - 10 + i * 7), QPointF(width() - 24, h / 2.0 - 10 + i * 7));
  const double t = frame < 16 ? frame / 15.0 : (31 - frame) / 15.0;
  const double x = 64 + t * (width() - 136);
  p.setBrush(QColor(0xC0, 0xE0, 0xFF, 160));
  p.setPen(QPen(QColor(0x40, 0x40, 0x40), 2));
  p.drawEllipse(QPointF(x, h / 2.0 - 4), 10, 10);
  p.drawLine(QPointF(x + 7, h / 2.0 + 3), QPointF(x + 16, h / 2.0 + 12));
}

TActionDlg::TActionDlg(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
  setWindowTitle(QStringLiteral("Alle HTML-Dokumente durchsuchen"));
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  setFixedSize(411, 149);
  setModal(false);
  auto *panel = new QFrame(this);
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel->setGeometry(10, 4, 389, 55);
  Animate = new TFindAnimation(panel);
  Animate->setGeometry(2, 2, 385, 51);
  auto *label = new QLabel(QStringLiteral("Datei:"), this);
  label->move(8, 72);
  DirLabel = new QLabel(this);
  DirLabel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  DirLabel->setGeometry(8, 88, 390, 16);
  CancelBtn = new QPushButton(QStringLiteral("Abbrechen"), this);
  CancelBtn->setGeometry(168, 116, 75, 25);
  connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
}

void TActionDlg::SetFile(const QString &path) {
  DirLabel->setText(path);
  DirLabel->repaint();
}

void TActionDlg::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  if (QScreen *s = screen())
    move(s->geometry().center() - rect().center());
  Animate->Start();
}

void TActionDlg::CancelBtnClick() { close(); }

void TActionDlg::closeEvent(QCloseEvent *event) {
  event->ignore();
  if (OnStop)
    OnStop();
  Animate->Stop();
  hide();
}

void TActionDlg::reject() { close(); }

void AttachProgress(ScanSearch &search, TActionDlg &dialog) {
  ScanSearchHost &host = search.Host();
  host.ShowProgress = [&dialog] { dialog.show(); };
  host.ShowFile = [&dialog](const QString &path) { dialog.SetFile(path); };
  host.HideProgress = [&dialog] {
    dialog.Animate->Stop();
    dialog.hide();
  };
  dialog.OnStop = [&search] { search.Stop(); };
}
