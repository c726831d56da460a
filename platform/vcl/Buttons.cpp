// Buttons with a picture.
#include <vcl/Buttons.h>

#include <QIcon>
#include <QPixmap>
#include <QPushButton>

#include <vcl/Forms.h>

#include "Internal.h"

TBitBtn::TBitBtn(TComponent* AOwner) : TButton(AOwner), glyph_(std::make_unique<TBitmap>()) {
  // Editing the bitmap in place reapplies the icon.
  glyph_->OnChange = [this](TObject*) { ApplyGlyph(); };
}

TBitBtn::~TBitBtn() { glyph_->OnChange = nullptr; }

// Does nothing unless the widget is a QPushButton; an empty bitmap clears the icon.
void TBitBtn::ApplyGlyph() {
  auto* b = qobject_cast<QPushButton*>(widget_);
  if (!b) return;
  QImage image = vcl_qt::Image(glyph_.get());
  if (image.isNull()) {
    b->setIcon(QIcon());
    return;
  }
  // A glyph of several looks side by side: the first is the normal one.
  if (numGlyphs_ > 1) image = image.copy(0, 0, image.width() / numGlyphs_, image.height());
  // The bottom-left pixel's colour is transparent, as the class library draws glyphs.
  QImage masked = image.convertToFormat(QImage::Format_ARGB32);
  // Colours are compared without alpha, and each matching pixel becomes fully transparent. For
  // example, with NumGlyphs 4 a 64x16 strip keeps only its leftmost 16x16 look.
  QRgb key = masked.pixel(0, masked.height() - 1);
  for (int y = 0; y < masked.height(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(masked.scanLine(y));
    for (int x = 0; x < masked.width(); ++x)
      if ((line[x] & 0xFFFFFF) == (key & 0xFFFFFF)) line[x] = 0;
  }
  b->setIcon(QIcon(QPixmap::fromImage(masked)));
  b->setIconSize(masked.size());
}

void TBitBtn::SetKind(TBitBtnKind kind) {
  kind_ = kind;
  struct KindInfo {
    const char* caption;
    int result;
  };
  static const KindInfo kinds[] = {
      {nullptr, mrNone},   {"OK", mrOk},          {"Cancel", mrCancel}, {"&Help", mrNone},
      {"&Yes", mrYes},     {"&No", mrNo},         {"&Close", mrClose},  {"Abort", mrAbort},
      {"&Retry", mrRetry}, {"&Ignore", mrIgnore}, {"&All", mrAll},
  };
  // The table is indexed by the enum value, so it must follow TBitBtnKind's order. bkCustom has no
  // caption and changes nothing else; bkHelp sets its caption and mrNone.
  const KindInfo& info = kinds[kind];
  if (!info.caption) return;
  SetCaption(info.caption);
  SetModalResult(info.result);
  // Only turns these flags on; choosing another kind later never clears them.
  if (kind == bkOK || kind == bkYes) SetDefault(true);
  if (kind == bkCancel || kind == bkNo) SetCancel(true);
}

void TBitBtn::SetLayout(TButtonLayout layout) {
  layout_ = layout;
  // Only blGlyphRight changes the look; top and bottom show as left.
  if (widget_) widget_->setLayoutDirection(layout == blGlyphRight ? Qt::RightToLeft : Qt::LeftToRight);
}

void TBitBtn::SetNumGlyphs(int v) {
  numGlyphs_ = v < 1 ? 1 : v;
  ApplyGlyph();
}
