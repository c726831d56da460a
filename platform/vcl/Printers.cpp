// The printer on QPrinter.
#include <vcl/Printers.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>

#include <cstdlib>

#include <rtl/Exception.h>
#include <vcl/Dialogs.h>
#include <vcl/TestHook.h>

#include "Internal.h"
#include "TestHookInternal.h"

using vcl_detail::FromQ;
using vcl_detail::ToQ;

// The printer and the painter are set only between a successful BeginDoc and EndDoc or Abort.
struct TPrinter::Impl {
  std::unique_ptr<QPrinter> printer;
  std::unique_ptr<QPainter> painter;
  QString madeFile;  // the file made for this job, removed when it is aborted
};

namespace {

// Created on the first call to Printer(). SetPrinter swaps it without deleting anything.
TPrinter* g_printer = nullptr;

// Every job uses A4 paper with 6.35 mm margins. In portrait at 600 dpi the paint width is (210 -
// 12.7) / 25.4 * 600, which is about 4660 pixels.
QPageLayout Layout(TPrinterOrientation orientation) {
  return QPageLayout(QPageSize(QPageSize::A4),
                     orientation == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                     QMarginsF(6.35, 6.35, 6.35, 6.35), QPageLayout::Millimeter);
}

// Path separators, colons and control characters become '_', so "a/b:c" gives "a_b_c". An empty
// title gives "print".
QString SafeName(const QString& title) {
  QString name = title.isEmpty() ? QStringLiteral("print") : title;
  for (QChar& c : name)
    if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 32) c = u'_';
  return name;
}

// Makes a new, empty file for a print in folder (made when missing), named
// after the title and the time, with "_2", "_3", ... when that name is taken:
// an earlier print is never overwritten. False with the reason when no file
// can be made there.
bool NewPrintFile(const QString& folder, const QString& title, QString& path, QString& reason) {
  if (!QDir().mkpath(folder)) {
    reason = QStringLiteral("cannot make the folder ") + folder;
    return false;
  }
  const QString stem =
      folder + u'/' + SafeName(title) + u'_' + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
  for (int n = 1; n <= 1000; ++n) {
    path = stem + (n == 1 ? QString() : u'_' + QString::number(n)) + QStringLiteral(".pdf");
    QFile file(path);
    // NewOnly refuses an existing file, so each taken name moves on to the next number. A failure
    // where the file does not exist is a real write error and ends the search.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return true;
    if (!file.exists()) {
      reason = QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString();
      return false;
    }
  }
  reason = QStringLiteral("no free file name in ") + folder;
  return false;
}

// The file a print goes to without a printer: a new one in the desktop's
// documents folder, else in the home folder.
QString PrintFileWithoutPrinter(const QString& title) {
  QString path, reason;
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && NewPrintFile(documents, title, path, reason)) return path;
  // The home-folder attempt overwrites reason, so the documents folder's reason is kept first. If
  // the documents folder was never tried, the home folder's reason is used.
  QString first = reason;
  if (NewPrintFile(QDir::homePath(), title, path, reason)) return path;
  if (first.isEmpty()) first = reason;
  throw EPrinter(FromQ(QStringLiteral("No printer, and no place for the PDF: ") + first));
}

}  // namespace

TPrinter::TPrinter() : impl_(std::make_unique<Impl>()), canvas_(std::make_unique<TCanvas>()) {
  // Fonts given in points then scale to the 600 dpi device even before a job starts.
  canvas_->GetFont()->SetPixelsPerInch(GetResolution());
}

TPrinter::~TPrinter() {
  // The canvas holds the painter as a raw pointer, so it is detached before the painter is
  // destroyed.
  if (printing_) {
    canvas_->SetTarget(nullptr);
    impl_->painter.reset();
  }
}

int TPrinter::GetPageWidth() const { return Layout(orientation_).paintRectPixels(GetResolution()).width(); }

int TPrinter::GetPageHeight() const { return Layout(orientation_).paintRectPixels(GetResolution()).height(); }

void TPrinter::SetOrientation(TPrinterOrientation o) {
  if (printing_) throw EPrinter("Cannot change the orientation while printing");
  orientation_ = o;
}

void TPrinter::BeginDoc() {
  if (printing_) throw EPrinter("Printing in progress");
  vcl_qt::EnsureApplication();
  auto printer = std::make_unique<QPrinter>(QPrinter::PrinterResolution);
  QString pdf = ToQ(outputFileName_);
  // Order of choice: OutputFileName, then the environment variable, then a new file when there is
  // no default printer, otherwise the default printer.
  if (pdf.isEmpty()) {
    const char* env = std::getenv("CORVALEN_PRINT_PDF");
    if (env && *env) pdf = QString::fromLocal8Bit(env);
  }
  bool newFile = false;
  if (pdf.isEmpty() && QPrinterInfo::defaultPrinter().isNull()) {
    pdf = PrintFileWithoutPrinter(ToQ(title_));
    newFile = true;
  }
  if (!pdf.isEmpty()) {
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(pdf);
  } else {
    printer->setPrinterName(QPrinterInfo::defaultPrinter().printerName());
  }
  printer->setResolution(GetResolution());
  printer->setPageLayout(Layout(orientation_));
  printer->setDocName(ToQ(title_));
  printer->setCopyCount(copies_);
  auto painter = std::make_unique<QPainter>();
  // On failure, a file this job created is removed and EPrinter is raised. printing_ stays false
  // and nothing is kept in impl_.
  if (!painter->begin(printer.get())) {
    if (newFile) QFile::remove(pdf);
    throw EPrinter(pdf.isEmpty() ? String("Printer selected is not valid")
                                 : FromQ(QStringLiteral("Cannot write the PDF ") + pdf));
  }
  impl_->printer = std::move(printer);
  impl_->painter = std::move(painter);
  // The canvas's size is the printable area within the margins, not the whole sheet.
  QRect page = impl_->printer->pageLayout().paintRectPixels(GetResolution());
  canvas_->SetTarget(std::make_unique<vcl_detail::PainterTarget>(impl_->painter.get(), page.size(), GetResolution()));
  canvas_->GetFont()->SetPixelsPerInch(GetResolution());
  // Only a file this job made is recorded, so Abort never deletes a path that was given in
  // OutputFileName.
  impl_->madeFile = newFile ? pdf : QString();
  lastOutput_ = FromQ(pdf);
  printing_ = true;
  aborted_ = false;
  pageNumber_ = 1;
}

void TPrinter::EndDoc() {
  if (!printing_) throw EPrinter("Printer is not currently printing");
  canvas_->SetTarget(nullptr);
  // Ending the painter finishes the output. The canvas is detached first because its target points
  // at this painter.
  impl_->painter->end();
  impl_->painter.reset();
  impl_->printer.reset();
  printing_ = false;
}

void TPrinter::Abort() {
  // Calling Abort while idle does nothing. aborted_ then stays as it was until the next BeginDoc
  // clears it.
  if (!printing_) return;
  canvas_->SetTarget(nullptr);
  impl_->printer->abort();
  impl_->painter->end();
  impl_->painter.reset();
  impl_->printer.reset();
  if (!impl_->madeFile.isEmpty()) QFile::remove(impl_->madeFile);
  printing_ = false;
  aborted_ = true;
}

void TPrinter::NewPage() {
  if (!printing_) throw EPrinter("Printer is not currently printing");
  impl_->printer->newPage();
  ++pageNumber_;
}

TPrinter* Printer() {
  // The printer made here is never deleted by this code.
  if (!g_printer) g_printer = new TPrinter;
  return g_printer;
}

// The caller takes over the returned printer. Passing nullptr makes the next Printer() call create
// a fresh one.
TPrinter* SetPrinter(TPrinter* printer) {
  TPrinter* old = g_printer;
  g_printer = printer;
  return old;
}

bool TPrintDialog::Execute() {
  vcl_qt::EnsureApplication();
  vcl_detail::DialogAnswer answer =
      vcl_detail::AnswerWithoutShowing(vcl_test::DialogKind::Print, ClassName(), String(), String());
  // A test hook may answer without showing the dialog. With no default printer, the job goes to a
  // PDF, so true is returned without asking.
  if (answer.handled) return answer.accepted;
  if (QPrinterInfo::defaultPrinter().isNull()) return true;  // prints to a file; nothing to choose
  QPrinter printer(QPrinter::PrinterResolution);
  printer.setCopyCount(Copies);
  QPrintDialog dialog(&printer);
  if (vcl_detail::ExecAbove(dialog) != QDialog::Accepted) return false;
  Copies = printer.copyCount();
  FromPage = printer.fromPage();
  ToPage = printer.toPage();
  // Only the copy count reaches the application's printer. FromPage and ToPage stay on the dialog
  // for the caller to use.
  Printer()->SetCopies(Copies);
  return true;
}
