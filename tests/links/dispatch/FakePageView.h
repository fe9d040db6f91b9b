#pragma once
// A page view without a screen: links expand against the folder of the
// document it pretends to show, loads are recorded.

#include "links/Global.h"
#include "links/LinkDispatch.h"

#include "platform/Files.h"

#include <QDir>
#include <QStringList>

class FakePageView : public LinkPageView {
public:
  QString document; // full path of the shown document
  bool busy = false;
  bool focused = true;
  QStringList loads;

  bool IsBusy() const override { return busy; }
  bool HasFocusedViewer() const override { return focused; }
  QString FocusedViewerFile() const override { return focused ? document : QString(); }
  QString FocusedViewerExpandPath(const QString &link) const override { return Expand(link); }
  QString ExpandPath(const QString &link) const override { return Expand(link); }
  void LoadPage(const QString &file) override { loads.append(file); }

  static QString Expand(const QString &link, const QString &document) {
    if (link.contains(QLatin1String("://")) || link.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
      return link;
    // Like the page view: normalised, so a folder's trailing separator goes.
    QString l = link;
    l.replace('\\', '/');
    return QDir::cleanPath(QDir::isAbsolutePath(l) ? l : Files::ExtractFilePath(document) + l);
  }
  QString Expand(const QString &link) const { return Expand(link, document); }
};

class FakeHost : public LinkHost {
public:
  QString word, message;
  QStringList extractions; // ArchiveFile at each extraction dialog
  void ShowStatus(const QString &w, const QString &m) override {
    word = w;
    message = m;
  }
  void ShowExtractionDialog() override { extractions.append(ArchiveFile); }
};
