// The printer on QPrinter.
#include <vcl/Printers.h>

#include <QDir>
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

struct TPrinter::Impl {
  std::unique_ptr<QPrinter> printer;
  std::unique_ptr<QPainter> painter;
};

namespace {

TPrinter* g_printer = nullptr;

QPageLayout Layout(TPrinterOrientation orientation) {
  return QPageLayout(QPageSize(QPageSize::A4),
                     orientation == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                     QMarginsF(6.35, 6.35, 6.35, 6.35), QPageLayout::Millimeter);
}

QString SafeName(const QString& title) {
  QString name = title.isEmpty() ? QStringLiteral("print") : title;
  for (QChar& c : name)
    if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 32) c = u'_';
  return name;
}

}  // namespace

TPrinter::TPrinter() : impl_(std::make_unique<Impl>()), canvas_(std::make_unique<TCanvas>()) {
  canvas_->GetFont()->SetPixelsPerInch(GetResolution());
}

TPrinter::~TPrinter() {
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
  if (pdf.isEmpty()) {
    const char* env = std::getenv("CORVALEN_PRINT_PDF");
    if (env && *env) pdf = QString::fromLocal8Bit(env);
  }
  if (pdf.isEmpty() && QPrinterInfo::defaultPrinter().isNull()) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty()) folder = QDir::homePath();
    pdf = folder + u'/' + SafeName(ToQ(title_)) + QStringLiteral(".pdf");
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
  if (!painter->begin(printer.get())) throw EPrinter("Printer selected is not valid");
  impl_->printer = std::move(printer);
  impl_->painter = std::move(painter);
  QRect page = impl_->printer->pageLayout().paintRectPixels(GetResolution());
  canvas_->SetTarget(std::make_unique<vcl_detail::PainterTarget>(impl_->painter.get(), page.size(), GetResolution()));
  canvas_->GetFont()->SetPixelsPerInch(GetResolution());
  lastOutput_ = FromQ(pdf);
  printing_ = true;
  aborted_ = false;
  pageNumber_ = 1;
}

void TPrinter::EndDoc() {
  if (!printing_) throw EPrinter("Printer is not currently printing");
  canvas_->SetTarget(nullptr);
  impl_->painter->end();
  impl_->painter.reset();
  impl_->printer.reset();
  printing_ = false;
}

void TPrinter::Abort() {
  if (!printing_) return;
  canvas_->SetTarget(nullptr);
  impl_->printer->abort();
  impl_->painter->end();
  impl_->painter.reset();
  impl_->printer.reset();
  printing_ = false;
  aborted_ = true;
}

void TPrinter::NewPage() {
  if (!printing_) throw EPrinter("Printer is not currently printing");
  impl_->printer->newPage();
  ++pageNumber_;
}

TPrinter* Printer() {
  if (!g_printer) g_printer = new TPrinter;
  return g_printer;
}

TPrinter* SetPrinter(TPrinter* printer) {
  TPrinter* old = g_printer;
  g_printer = printer;
  return old;
}

bool TPrintDialog::Execute() {
  vcl_qt::EnsureApplication();
  vcl_detail::DialogAnswer answer =
      vcl_detail::HookDialog(vcl_test::DialogKind::Print, ClassName(), String(), String());
  if (answer.handled) return answer.accepted;
  if (QPrinterInfo::defaultPrinter().isNull()) return true;  // prints to a file; nothing to choose
  QPrinter printer(QPrinter::PrinterResolution);
  printer.setCopyCount(Copies);
  QPrintDialog dialog(&printer);
  if (dialog.exec() != QDialog::Accepted) return false;
  Copies = printer.copyCount();
  FromPage = printer.fromPage();
  ToPage = printer.toPage();
  Printer()->SetCopies(Copies);
  return true;
}
