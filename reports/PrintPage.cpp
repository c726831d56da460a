// The print-outs' shared steps: control order, enlarged text, the page.
#include "reports/PrintPage.h"

#include <rtl/SysUtils.h>
#include <vcl/Forms.h>
#include <vcl/Printers.h>
#include <win/Handles.h>

#include "shellcore/MyLogModule.h"

// Leaves the canvas brush white and solid, so text printed later gets a white background until a
// caller sets another brush.
std::unique_ptr<TBitmap> BlankPage(int width, int height) {
  auto page = std::make_unique<TBitmap>(width, height);
  TCanvas* c = page->Canvas;
  c->Brush->Color = clWhite;
  c->Brush->Style = bsSolid;
  c->FillRect(TRect(0, 0, width, height));
  return page;
}

// Makes two passes. The first collects the children that are not TWinControl and the second those
// that are, each in ControlCount order. For example, label, edit, label becomes label, label,
// edit.
std::vector<TControl*> PrintOrder(TWinControl* parent) {
  std::vector<TControl*> order;
  for (bool windowed : {false, true})
    for (int i = 0; i < parent->ControlCount; ++i)
      if ((dynamic_cast<TWinControl*>(parent->GetControls(i)) != nullptr) == windowed)
        order.push_back(parent->GetControls(i));
  return order;
}

namespace {

// Assign copies the font, so the caller's font keeps its size. Tripling the point size matches a
// picture three times the window's size.
void UsePrintFont(TCanvas* c, TFont* font) {
  c->Font->Assign(font);
  c->Font->Size = 3 * font->Size;
}

}  // namespace

void PrintText(TCanvas* c, TFont* font, int x, int y, const UnicodeString& text) {
  UsePrintFont(c, font);
  c->TextOut(x, y, text);
}

// Like PrintText, measuring leaves the scaled font set on the canvas.
TSize PrintTextExtent(TCanvas* c, TFont* font, const UnicodeString& text) {
  UsePrintFont(c, font);
  return c->TextExtent(text);
}

bool PrintPagePicture(TPrintDialog* dialog, TBitmap* page, const UnicodeString& title, const PageFit& fit) {
  // Set before the dialog, so the dialog opens in portrait.
  Printer()->Orientation = poPortrait;
  if (!dialog->Execute()) return false;
  const TRect r = fit(page->Width, page->Height, Printer()->PageWidth, Printer()->PageHeight);
  try {
    Printer()->Title = title;
    Printer()->BeginDoc();
    Printer()->Canvas->StretchDraw(r, page);
    Printer()->EndDoc();
    // Without a printer the page is a PDF file: the log says where.
    const UnicodeString file = Printer()->GetLastOutputFile();
    if (!file.IsEmpty()) MyLogModule->InfoLog(AnsiString(u"Printed to " + file));
  } catch (...) {
    // Aborts only a job that has begun, then rethrows so the caller's handler logs the failure.
    if (Printer()->Printing) Printer()->Abort();
    throw;
  }
  // The wait and the message pump run only after a successful print; a cancel returns false before
  // them.
  Sleep(500);
  Application->ProcessMessages();
  return true;
}
