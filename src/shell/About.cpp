#include "About.h"

#include "links/Global.h"
#include "platform/Files.h"
#include "platform/Fonts.h"
#include "platform/SystemInfo.h"

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>

namespace {

// The design logo: the program's name on a soft gradient.
QPixmap DesignLogo() {
  QPixmap pix(319, 221);
  QPainter p(&pix);
  QLinearGradient g(0, 0, 0, 221);
  g.setColorAt(0, QColor(0x1f, 0x3c, 0x88));
  g.setColorAt(1, QColor(0x8a, 0xb6, 0xe8));
  p.fillRect(pix.rect(), g);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 60));
  p.drawEllipse(QPointF(159.5, 96), 70, 70);
  p.setBrush(QColor(255, 255, 255, 200));
  p.drawEllipse(QPointF(159.5, 96), 22, 22);
  QFont f(QStringLiteral("Tahoma"), 26, QFont::Bold);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 160, 319, 50), Qt::AlignCenter, QStringLiteral("Lumarix"));
  return pix;
}

// The second picture behind "&Info".
QPixmap SecondPicture() {
  QPixmap pix(202, 203);
  QPainter p(&pix);
  p.fillRect(pix.rect(), QColor(0xf4, 0xe9, 0xc8));
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 6; ++i) {
    p.setPen(QPen(QColor::fromHsv(i * 60, 160, 200), 6));
    p.drawArc(QRect(20 + i * 10, 20 + i * 10, 162 - i * 20, 163 - i * 20), 0, 360 * 16);
  }
  return pix;
}

} // namespace

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent) {
  setFixedSize(356, 312);
  if (IsFontInstalled(QStringLiteral("Tahoma")))
    setFont(QFont(QStringLiteral("Tahoma"), 8));

  Panel1 = new QFrame(this);
  Panel1->setGeometry(8, 8, 337, 265);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel1->setLineWidth(2);

  Copyright = new QLabel(QStringLiteral("---"), Panel1);
  Copyright->setGeometry(7, 247, 319, 14);
  Copyright->setAlignment(Qt::AlignHCenter);
  Label1 = new QLabel(QStringLiteral("---"), Panel1);
  Label1->setGeometry(7, 232, 319, 14);
  Label1->setAlignment(Qt::AlignHCenter);

  Macker = new QLabel(this);
  Macker->setGeometry(1000, 1000, 202, 203);
  Macker->setScaledContents(true);
  Macker->setPixmap(SecondPicture());
  Macker->hide();

  Button1 = new QPushButton(QStringLiteral("&Info"), this);
  Button1->setGeometry(400, 100, 89, 33);
  Button2 = new QPushButton(QStringLiteral("&Ok"), this);
  Button2->setGeometry(143, 280, 75, 25);
  Button2->setDefault(true);

  LogoImage = new QLabel(Panel1);
  LogoImage->setGeometry(11, 11, 319, 221);
  LogoImage->setPixmap(DesignLogo());

  DebugBtn = new QPushButton(QStringLiteral("&Debug"), this);
  DebugBtn->setGeometry(-100, 100, 89, 33);

  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(DebugBtn, &QPushButton::clicked, this, [this] { DebugBtnClick(); });

  FormCreate();
}

QString TAboutBox::LegalCopyright() { return QStringLiteral("© 2026 Quillmark"); }

void TAboutBox::FormCreate() {
  setWindowTitle(QApplication::applicationDisplayName());
  Macker->move(width() / 2 - Macker->width() / 2, 16);
  const QString logo =
      Files::Resolve(RootFolder + QStringLiteral("HTML") + Files::PathDelim() + QStringLiteral("LOGO.BMP"));
  if (Files::FileExists(logo)) {
    const QImage image(logo);
    if (!image.isNull()) {
      LogoImage->setPixmap(QPixmap::fromImage(image));
      LogoFromDisc = true;
    }
  }
}

void TAboutBox::showEvent(QShowEvent *e) {
  FormShow();
  QDialog::showEvent(e);
}

void TAboutBox::FormShow() {
  Label1->setText(QStringLiteral("Version ") + ProgramVersion().FileVersion() + QStringLiteral(" - 32-bit"));
  Copyright->setText(QStringLiteral("Copyright ") + LegalCopyright());
}

void TAboutBox::Button1Click() {
  LogoImage->setVisible(!Macker->isHidden());
  Macker->setVisible(Macker->isHidden());
}

void TAboutBox::Button2Click() { accept(); }

void TAboutBox::DebugBtnClick() {
  if (OnDebug)
    OnDebug();
}
