// The diagnosis window's print-out: the window drawn at three times its size,
// control by control, the radar chart from the print copy, on one portrait page.
#include <rtl/SysUtils.h>
#include <vcl/Printers.h>
#include <win/Handles.h>

#include "dialogs/SDDlg.h"
#include "reports/DiagnosisPrint.h"
#include "reports/PrintPage.h"
#include "reports/UntenSindanDlg.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"

// Places the W × H page picture on the page. It is drawn at three times its size if that fits;
// otherwise it is fitted to a 1.2 width-to-height frame with W:H kept. It is centred across the
// page and starts 201 down. Example: W 400 and H 300 on a 1000 × 2000 page give 1200, which is too
// wide. 2000 is not below 833, so h = 833 and w = 400 × 833 / 300 = 1110. The offset −55 clamps to
// 0.
TRect DiagnosisPrintRect(int W, int H, int pageWidth, int pageHeight) {
  int w, h;
  if (3 * W <= pageWidth && 3 * H <= pageHeight) {
    w = 3 * W;
    h = 3 * H;
  } else if (pageHeight < static_cast<int>(pageWidth / 1.2)) {
    w = static_cast<int>(pageHeight * 1.2);
    // The product is taken in 64 bits so that H × w cannot overflow an int.
    h = static_cast<int>(static_cast<long long>(H) * w / W);
  } else {
    h = static_cast<int>(pageWidth / 1.2);
    w = static_cast<int>(static_cast<long long>(W) * h / H);
  }
  int o = (pageWidth - w) / 2;
  if (o < 0) o = 0;
  return TRect(o + 1, 201, o + w - 1, h + 199);
}

std::unique_ptr<TBitmap> TUntenSindanDlg::PagePicture() {
  // Every window coordinate below is multiplied by 3 so that it lands on this bitmap.
  std::unique_ptr<TBitmap> page = BlankPage(3 * Width, 3 * Height);
  TCanvas* c = page->Canvas;
  // Memo row spacing in window pixels: 14 when LayoutIndex is 2, else 18. It is tripled like the
  // other coordinates.
  const int pitch = LayoutIndex == 2 ? 14 : 18;

  auto drawChild = [&](TControl* child, int cx, int cy) {
    if (auto* memo = dynamic_cast<TMemo*>(child)) {
      // As the memo wraps them, one row per display line.
      const std::vector<UnicodeString> lines = memo->DisplayLines();
      for (size_t k = 0; k < lines.size(); ++k)
        PrintText(c, memo->Font, 3 * cx, 3 * (cy + static_cast<int>(k) * pitch), lines[k]);
    } else if (auto* image = dynamic_cast<TImage*>(child)) {
      // Without a print copy of the chart, the image's area stays blank.
      if (FPrintChart)
        c->StretchDraw(TRect(3 * cx, 3 * cy, 3 * (cx + image->Width), 3 * (cy + image->Height)), FPrintChart.get());
    } else if (auto* edit = dynamic_cast<TEdit*>(child)) {
      PrintText(c, edit->Font, 3 * cx, 3 * cy, edit->Text);
    } else if (auto* label = dynamic_cast<TLabel*>(child)) {
      PrintText(c, label->Font, 3 * cx, 3 * cy, label->Caption);
    }
  };

  // Buttons are left out. A group box draws a white-filled frame, then its children. Their Left
  // and Top are relative to the box, so the box's own position is added. Controls of any other
  // type draw nothing.
  for (TControl* control : PrintOrder(this)) {
    if (auto* box = dynamic_cast<TGroupBox*>(control)) {
      c->Pen->Color = clBlack;
      c->Pen->Style = psSolid;
      c->Pen->Width = 1;
      c->Brush->Color = clWhite;
      c->Rectangle(3 * box->Left, 3 * box->Top, 3 * (box->Left + box->Width), 3 * (box->Top + box->Height));
      // The caption sits 12 page pixels above the box's top, over its border line.
      PrintText(c, box->Font, 3 * box->Left + 12, 3 * box->Top - 12, box->Caption);
      for (TControl* child : PrintOrder(box)) drawChild(child, child->Left + box->Left, child->Top + box->Top);
    } else if (dynamic_cast<TButton*>(control)) {
      continue;
    } else {
      drawChild(control, control->Left, control->Top);
    }
  }
  return page;
}

void TUntenSindanDlg::Button2Click(TObject*) {
  try {
    std::unique_ptr<TBitmap> page = PagePicture();
    PrintPagePicture(PrintDialog1, page.get(), u"運転診断", DiagnosisPrintRect);
  } catch (const Exception& e) {
    MyLogModule->ErrorLog(AnsiString(u"TUntenSindanDlg::Print ERROR:" + e.Message));
    SDDlg->ShowMsg(MsgPrintFailed);
  }
}
