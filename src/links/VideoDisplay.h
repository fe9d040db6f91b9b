#pragma once
// The picture area of an embedded player. It paints the frames itself, so
// it stays an ordinary child of the page: a native video window would not
// scroll with the page view's pixels nor show in a printout.

#include <QImage>
#include <QWidget>

class QVideoSink;

class TVideoDisplay : public QWidget {
  Q_OBJECT
public:
  explicit TVideoDisplay(QWidget *parent = nullptr);

  QVideoSink *VideoSink() const { return sink; }
  QImage Picture() const { return picture; } // the last frame, stretched over the area when painted

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QVideoSink *sink;
  QImage picture;
};
