// Buttons with a picture.
#pragma once

#include <memory>

#include <vcl/Graphics.h>
#include <vcl/StdCtrls.h>

// The order is the index into SetKind's caption table.
enum TBitBtnKind { bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore, bkAll };
enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

class TBitBtn : public TButton {
 public:
  using Self = TBitBtn;
  explicit TBitBtn(TComponent* AOwner);
  ~TBitBtn() override;

  TBitmap* GetGlyph() const { return glyph_.get(); }
  // The argument is not kept; its picture goes into the button's own bitmap through Assign.
  void SetGlyph(TBitmap* glyph) { glyph_->Assign(glyph); }
  // A kind other than bkCustom gives the button its caption and modal result.
  TBitBtnKind GetKind() const { return kind_; }
  void SetKind(TBitBtnKind kind);
  TButtonLayout GetLayout() const { return layout_; }
  void SetLayout(TButtonLayout layout);
  int GetMargin() const { return margin_; }
  void SetMargin(int v) { margin_ = v; }
  int GetSpacing() const { return spacing_; }
  void SetSpacing(int v) { spacing_ = v; }
  int GetNumGlyphs() const { return numGlyphs_; }
  void SetNumGlyphs(int v);

  VCL_OBJECT_PROPERTY(TBitmap, Glyph);
  VCL_PROPERTY(TBitBtnKind, Kind);
  VCL_PROPERTY(TButtonLayout, Layout);
  VCL_PROPERTY(int, Margin);
  VCL_PROPERTY(int, Spacing);
  VCL_PROPERTY(int, NumGlyphs);

 private:
  void ApplyGlyph();
  // Created in the constructor and never replaced, so GetGlyph never returns null.
  std::unique_ptr<TBitmap> glyph_;
  TBitBtnKind kind_ = bkCustom;
  TButtonLayout layout_ = blGlyphLeft;
  int margin_ = -1;
  int spacing_ = 4;
  // Kept at least 1 by SetNumGlyphs; ApplyGlyph divides the image width by it.
  int numGlyphs_ = 1;
};
