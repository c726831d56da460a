// What the two print-outs share: a window is drawn again into a picture at
// three times its size, control by control, and that picture is stretched onto
// one portrait page.
//
//   for (TControl* c : PrintOrder(form)) ...      // the order controls are drawn in
//   PrintText(canvas, label->Font, x, y, text);   // at three times the font's size
//   if (!PrintPagePicture(PrintDialog1, page.get(), title, fit)) return;  // cancelled
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <rtl/System.h>
#include <vcl/Controls.h>
#include <vcl/Dialogs.h>
#include <vcl/Graphics.h>

// A white picture of width x height to draw a page on.
std::unique_ptr<TBitmap> BlankPage(int width, int height);

// The children of parent: those without a window of their own first, then
// those with one, each group in the order they were created.
std::vector<TControl*> PrintOrder(TWinControl* parent);

// text at (x, y) in a copy of font at three times its size (in points), with
// the canvas's brush behind it.
void PrintText(TCanvas* canvas, TFont* font, int x, int y, const UnicodeString& text);
// The width and height of the cell PrintText fills with text.
TSize PrintTextExtent(TCanvas* canvas, TFont* font, const UnicodeString& text);

// Portrait orientation, then the print dialog; cancelled: false, nothing
// printed. Otherwise one page: page stretched into fit(picture width, height,
// page width, page height), then half a second's wait and the pending window
// messages. A print to a PDF file is logged (Info) with the file's path. A
// printer failure aborts the job and raises.
using PageFit = std::function<TRect(int, int, int, int)>;
bool PrintPagePicture(TPrintDialog* dialog, TBitmap* page, const UnicodeString& title, const PageFit& fit);
