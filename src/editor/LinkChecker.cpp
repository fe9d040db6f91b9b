#include "editor/LinkChecker.h"

#include "editor/LinkCheck.h"
#include "links/Global.h"
#include "platform/Prompts.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QToolBar>

namespace {
// The whole text with CR LF between its lines, as the check reads it.
QString TextWithCrLf(const QString &text) {
  QString out;
  out.reserve(text.size() + text.size() / 16);
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == '\r') {
      out += QLatin1String("\r\n");
      if (i + 1 < text.size() && text[i + 1] == '\n')
        ++i;
    } else if (c == '\n') {
      out += QLatin1String("\r\n");
    } else {
      out += c;
    }
  }
  return out;
}

struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};
} // namespace

TLinkChecker::TLinkChecker(QsciScintilla *memo, QWidget *owner) : QObject(owner), memo(memo), owner(owner) {
  URLBar = new QToolBar(QStringLiteral("URL-Test"), owner);
  URLBar->setObjectName(QStringLiteral("URLBar"));
  URLLabel = new QLabel(QStringLiteral("URLs:"), URLBar);
  URLLabel->setObjectName(QStringLiteral("URLLabel"));
  URLLabel->setContentsMargins(4, 0, 4, 0);
  URLBar->addWidget(URLLabel);
  LinksBox = new QComboBox(URLBar);
  LinksBox->setObjectName(QStringLiteral("LinksBox"));
  LinksBox->setMaxVisibleItems(30);
  LinksBox->setMinimumWidth(300);
  LinksBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  URLBar->addWidget(LinksBox);
  URLBar->hide();
  connect(LinksBox, &QComboBox::activated, this, &TLinkChecker::LinksBoxClick);

  Caption = [owner] { return owner ? owner->window()->windowTitle() : QString(); };
  FindNext = [memo](const QString &text) {
    int line = 0, index = 0;
    memo->getCursorPosition(&line, &index);
    memo->findFirst(text, false, false, false, false, true, line, index);
  };
}

QStringList TLinkChecker::Entries() const {
  QStringList out;
  for (int i = 0; i < LinksBox->count(); ++i)
    out << LinksBox->itemText(i);
  return out;
}

void TLinkChecker::CheckBtnClick() {
  QStringList faulty;
  const int firstLine = memo->firstVisibleLine();
  {
    WaitCursor wait;
    LinksBox->clear();
    faulty = LinkCheck::FaultyLinks(TextWithCrLf(memo->text()), FileName.isEmpty() ? EditFile : FileName);
    LinksBox->addItems(faulty);
  }
  if (faulty.isEmpty()) {
    URLBar->hide();
    AppPrompts().ShowMessage(QStringLiteral("Alle URLs sind korrekt!"));
  } else {
    URLBar->show();
    LinksBox->setCurrentIndex(0);
    AppPrompts().ShowMessage(QString::number(faulty.size()) + QStringLiteral(" URL(s) sind falsch (siehe ListBox)!"));
    QStringList report;
    report << Caption() << QString() << faulty << QString();
    QApplication::clipboard()->setText(report.join(QLatin1Char('\n')) + QLatin1Char('\n'));
  }
  memo->setFirstVisibleLine(firstLine);
  memo->setFocus();
}

void TLinkChecker::LinksBoxClick() {
  if (LinksBox->count() == 0)
    return;
  FindNext(LinksBox->currentText());
  memo->setFocus();
}

void TLinkChecker::URLBarResize() {
  const int width = URLBar->width() - URLLabel->width() - 16;
  if (width > 0)
    LinksBox->setFixedWidth(width);
}
