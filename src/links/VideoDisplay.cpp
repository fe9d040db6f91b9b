#include "VideoDisplay.h"

#include <QPainter>
#include <QVideoFrame>
#include <QVideoSink>

TVideoDisplay::TVideoDisplay(QWidget *parent) : QWidget(parent), sink(new QVideoSink(this)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  connect(sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
    if (!frame.isValid())
      return;
    picture = frame.toImage();
    update();
  });
}

void TVideoDisplay::paintEvent(QPaintEvent *) {
  QPainter p(this);
  if (picture.isNull())
    p.fillRect(rect(), Qt::black);
  else
    p.drawImage(rect(), picture);
}
