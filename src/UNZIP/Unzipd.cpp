#include "UNZIP/Unzipd.h"

#include "UNZIP/StopOnSignals.h"
#include "UNZIP/uzOpt.h"
#include "links/Global.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Fonts.h"
#include "platform/Prompts.h"
#include "platform/ReportingApplication.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

namespace {

constexpr int kListHeight = 283, kShortListHeight = 213;

QTableWidgetItem *Cell(const QString &text, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
  auto *item = new QTableWidgetItem(text);
  item->setTextAlignment(alignment);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  return item;
}

} // namespace

TUnzipDialog::TUnzipDialog(QWidget *parent, TUnzipOptionDlg *optionsDialog)
    : QDialog(parent), options(optionsDialog ? optionsDialog : &UnzipOptionDlg()) {
  setObjectName(QStringLiteral("UnzipDialog"));
  setFixedSize(632, 322);
  // The window stays live during an extraction; a signal stops it cleanly.
  Zip.ProcessMessages = [this] {
    QCoreApplication::processEvents();
    if (StopOnSignals::Requested())
      Zip.Cancel();
  };
  if (IsFontInstalled(QStringLiteral("Tahoma")))
    setFont(QFont(QStringLiteral("Tahoma"), 8));

  ProgressBar = new QProgressBar(this);
  ProgressBar->setGeometry(0, 233, 304, 20);
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  FileText = new QLabel(this);
  FileText->setGeometry(317, 232, 314, 21);
  FileText->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  FileText->setTextFormat(Qt::PlainText);
  Src = new QLabel(this);
  Src->setGeometry(1, 258, 303, 16);
  Src->setTextFormat(Qt::PlainText);
  Dest = new QLabel(this);
  Dest->setGeometry(315, 259, 316, 16);
  Dest->setTextFormat(Qt::PlainText);

  // The list covers the progress row until an extraction runs.
  ZIPView = new QTableWidget(0, 6, this);
  ZIPView->setGeometry(-3, -3, 639, kListHeight);
  ZIPView->setShowGrid(true);
  ZIPView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ZIPView->setSelectionBehavior(QAbstractItemView::SelectRows);
  ZIPView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ZIPView->verticalHeader()->hide();
  ZIPView->setWordWrap(false);
  ZIPView->verticalHeader()->setDefaultSectionSize(18);
  ZIPView->setIconSize(QSize(16, 16));
  const char *const headings[] = {"Name", "Datum / Zeit", "gepackt", "entpackt", "Methode", "Ordner"};
  const int widths[] = {120, 100, 75, 75, 90, 480};
  for (int c = 0; c < 6; ++c) {
    auto *header = new QTableWidgetItem(QString::fromUtf8(headings[c]));
    header->setTextAlignment((c == 2 || c == 3 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    ZIPView->setHorizontalHeaderItem(c, header);
    ZIPView->setColumnWidth(c, widths[c]);
  }
  connect(ZIPView, &QTableWidget::cellDoubleClicked, this, &TUnzipDialog::ZIPViewDblClick);

  UnzipBtn = new QPushButton(QStringLiteral("Entpacken"), this);
  UnzipBtn->setGeometry(9, 291, 89, 27);
  MarkAllBtn = new QPushButton(QStringLiteral("Alle markieren"), this);
  MarkAllBtn->setGeometry(103, 291, 89, 27);
  CloseBtn = new QPushButton(QStringLiteral("Schließen"), this);
  CloseBtn->setGeometry(197, 291, 89, 27);
  connect(UnzipBtn, &QPushButton::clicked, this, &TUnzipDialog::UnzipBtnClick);
  connect(MarkAllBtn, &QPushButton::clicked, this, &TUnzipDialog::MarkAllBtnClick);
  connect(CloseBtn, &QPushButton::clicked, this, &TUnzipDialog::CloseBtnClick);
  setTabOrder(UnzipBtn, MarkAllBtn);
  setTabOrder(MarkAllBtn, CloseBtn);
  setTabOrder(CloseBtn, ZIPView);
  ZIPView->setFocus();

  Zip.RecreateDirs = true;
  Zip.OverwriteMode = TUZOverwriteMode::Always;
  Zip.OnTotalPercentDone = [this](TVCLUnZip &, int percent) { ZIPTotalPercentDone(percent); };
  Zip.OnStartUnZip = [this](TVCLUnZip &, int index, QString &fName, bool &skip) { ZIPStartUnZip(index, fName, skip); };
  Zip.OnBadPassword = [this](TVCLUnZip &, int index, QString &password) { ZIPBadPassword(index, password); };
  Zip.OnBadCRC = [this](TVCLUnZip &, uint32_t calc, uint32_t stored, int index) { ZIPBadCRC(calc, stored, index); };
}

int TUnzipDialog::Execute() { return exec(); }

void ShowArchiveDialog(QWidget *owner) {
  TUnzipDialog dialog(owner);
  dialog.Execute();
}

QChar TUnzipDialog::SystemDateSeparator() {
  const QString format = QLocale::system().dateFormat(QLocale::ShortFormat);
  for (const QChar c : format)
    if (!c.isLetter() && c != QLatin1Char('\''))
      return c;
  return QLatin1Char('/');
}

QString TUnzipDialog::FormatEntryDate(const QDateTime &time, QChar separator) {
  const QString sep = QStringLiteral("'") + separator + QStringLiteral("'");
  return time.toString(QStringLiteral("MM") + sep + QStringLiteral("dd") + sep + QStringLiteral("yy hh:mm"));
}

void TUnzipDialog::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  ZIPView->setFocus();
  if (!listed) {
    listed = true;
    FormShow();
  }
}

void TUnzipDialog::FormShow() {
  listed = true;
  if (ArchiveFile.isEmpty())
    return;
  QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  ProgressBar->setValue(0);
  setWindowTitle(UpperCaseAZ(ArchiveFile));
  Zip.SetZipName(ArchiveFile);
  Zip.SetDestDir(WorkFolder);
  Zip.DoAll = true;
  try {
    Zip.ReadDirectory();
  } catch (const std::exception &error) {
    QGuiApplication::restoreOverrideCursor();
    ShowGeneralError(error);
    return;
  }
  ZIPView->clearContents();
  ZIPView->setRowCount(0);
  ZIPView->hide();
  const int count = std::min(Zip.Count(), 65535);
  ZIPView->setRowCount(count);
  const QChar separator = SystemDateSeparator();
  for (int i = 0; i < count; ++i) {
    QTableWidgetItem *name = Cell(Zip.Filename(i));
    name->setIcon(GetShellFileInfo(Zip.Filename(i)));
    ZIPView->setItem(i, 0, name);
    ZIPView->setItem(i, 1, Cell(FormatEntryDate(Zip.DateTime(i), separator)));
    ZIPView->setItem(i, 2, Cell(QString::number(Zip.CompressedSize(i)), Qt::AlignRight | Qt::AlignVCenter));
    ZIPView->setItem(i, 3, Cell(QString::number(Zip.UnCompressedSize(i)), Qt::AlignRight | Qt::AlignVCenter));
    ZIPView->setItem(i, 4, Cell(Zip.MethodName(i)));
    ZIPView->setItem(i, 5, Cell(Zip.Pathname(i)));
  }
  ZIPView->show();
  QGuiApplication::restoreOverrideCursor();
}

void TUnzipDialog::SetExtracting(bool on) {
  ZIPView->resize(ZIPView->width(), on ? kShortListHeight : kListHeight);
  UnzipBtn->setEnabled(!on);
  MarkAllBtn->setEnabled(!on);
  ZIPView->setEnabled(!on);
}

void TUnzipDialog::UnzipBtnClick() {
  if (options->exec() == TUnzipOptionDlg::mrCancel)
    return;
  SetExtracting(true);
  Zip.SetDestDir(options->DestText->text());
  Zip.OverwriteMode = options->Overwrite->isChecked() ? TUZOverwriteMode::Always : TUZOverwriteMode::Prompt;
  Zip.RecreateDirs = options->Path->isChecked();
  Zip.Password = options->Pw->isChecked() ? options->PasswordTxt->text() : QString();
  switch (options->ItemIndex()) {
  case 0:
    // Marked rows are taken by position, so entries whose names look like
    // wildcards or repeat another's name are not mixed up.
    Zip.DoAll = false;
    Zip.FilesList.clear();
    Zip.EntryIndexes.clear();
    for (int row = 0; row < ZIPView->rowCount(); ++row) {
      if (ZIPView->selectionModel()->isRowSelected(row, QModelIndex())) {
        Zip.FilesList.append(Zip.FullName(row));
        Zip.EntryIndexes.append(row);
      }
    }
    if (Zip.EntryIndexes.isEmpty())
      Zip.FilesList.clear();
    break;
  case 2:
    Zip.DoAll = false;
    Zip.FilesList = QStringList{options->MaskTxt->text()};
    Zip.EntryIndexes.clear();
    break;
  default: Zip.DoAll = true; break;
  }
  Src->setText(QStringLiteral("Von ") + ArchiveFile);
  Dest->setText(QStringLiteral("Nach ") + Zip.DestDir());
  const StopOnSignals stopOnSignals;
  try {
    Zip.Extract();
  } catch (const std::exception &error) {
    if (StopOnSignals::Requested())
      return; // the process ends as the signal asked, without a message
    // The list stays shortened and the buttons disabled; "Schließen" still closes.
    ShowGeneralError(error);
    return;
  }
  // Entries that could not be written were passed over; the first says why.
  for (const TVCLUnZip::EntryResult &r : Zip.Results)
    if (!r.message.isEmpty()) {
      AppPrompts().Error(r.message);
      break;
    }
  SetExtracting(false);
  ZIPView->setFocus();
}

void TUnzipDialog::MarkAllBtnClick() {
  ZIPView->selectAll();
  ZIPView->setFocus();
}

void TUnzipDialog::ZIPViewDblClick() {
  const QModelIndexList rows = ZIPView->selectionModel()->selectedRows();
  if (rows.size() > 1) {
    AppPrompts().ShowMessage(QStringLiteral("Bitte nur eine Datei markieren!"));
    return;
  }
  int row = -1;
  for (int r = 0; r < ZIPView->rowCount(); ++r)
    if (ZIPView->selectionModel()->isRowSelected(r, QModelIndex()))
      row = r;
  if (row < 0 || row >= Zip.Count())
    return;
  const QString name = Zip.Filename(row);
  Zip.FilesList = QStringList{name};
  Zip.EntryIndexes = {row};
  Zip.DoAll = false;
  Zip.SetDestDir(WorkFolder);
  Zip.RecreateDirs = false;
  {
    const StopOnSignals stopOnSignals;
    try {
      Zip.Extract();
    } catch (const std::exception &error) {
      if (!StopOnSignals::Requested())
        ShowGeneralError(error);
      return;
    }
  }
  // An old file of that name is opened only when the entry did not fail.
  bool failed = false;
  for (const TVCLUnZip::EntryResult &r : Zip.Results)
    if (r.index == row)
      failed = r.outcome != TVCLUnZip::Outcome::Written && r.outcome != TVCLUnZip::Outcome::WrittenUnverified &&
               r.outcome != TVCLUnZip::Outcome::Skipped;
  const QString target = Files::Resolve(WorkFolder + name);
  if (!name.isEmpty() && !failed && Files::FileExists(target))
    OpenDocument(target);
  else
    AppPrompts().ShowMessage(QStringLiteral("Datei konnte nicht entpackt werden!"));
}

void TUnzipDialog::CloseBtnClick() {
  Zip.Cancel();
  done(2);
}

void TUnzipDialog::closeEvent(QCloseEvent *event) {
  Zip.Cancel();
  QDialog::closeEvent(event);
}

void TUnzipDialog::ZIPTotalPercentDone(int percent) { ProgressBar->setValue(percent); }

void TUnzipDialog::ZIPStartUnZip(int, QString &fName, bool &) { FileText->setText(fName); }

void TUnzipDialog::ZIPBadPassword(int fileIndex, QString &newPassword) {
  // Cancel gives back the default, so the password stays and the entry is given up.
  const std::optional<QString> typed = AppPrompts().Input(
      QStringLiteral("Paßworteingabe"), QStringLiteral("Für Datei: ") + Zip.Filename(fileIndex), Zip.Password);
  newPassword = typed.value_or(Zip.Password);
}

void TUnzipDialog::ZIPBadCRC(uint32_t, uint32_t, int) {
  AppPrompts().ShowMessage(QStringLiteral("CRC-Fehler in Datei!"));
}
