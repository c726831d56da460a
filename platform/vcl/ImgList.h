// Image lists: small pictures of equal size, used by list views by index.
#pragma once

#include <memory>
#include <vector>

#include <rtl/Classes.h>
#include <vcl/Controls.h>
#include <vcl/Graphics.h>

enum TDrawingStyle { dsFocus, dsSelected, dsNormal, dsTransparent };

class TImageList : public TComponent {
 public:
  using Self = TImageList;
  explicit TImageList(TComponent* AOwner);
  ~TImageList() override;

  int GetWidth() const { return width_; }
  void SetWidth(int v);
  int GetHeight() const { return height_; }
  void SetHeight(int v);
  int GetCount() const { return static_cast<int>(images_.size()); }
  TDrawingStyle GetDrawingStyle() const { return drawingStyle_; }
  void SetDrawingStyle(TDrawingStyle v) { drawingStyle_ = v; }

  VCL_PROPERTY(int, Width);
  VCL_PROPERTY(int, Height);
  VCL_READ_PROPERTY(int, Count);
  VCL_PROPERTY(TDrawingStyle, DrawingStyle);

  // Adds a picture (scaled to the list's size); mask: white pixels are
  // transparent, nullptr for none. Returns its index.
  int Add(TBitmap* image, TBitmap* mask);
  void Replace(int index, TBitmap* image, TBitmap* mask);
  void Delete(int index);
  void Clear();
  void Draw(TCanvas* canvas, int x, int y, int index, bool enabled = true);
  void GetBitmap(int index, TBitmap* image);

  TNotifyEvent OnChange;

  // The picture of an index (for the controls that draw it).
  vcl_detail::ImageData* Image(int index) const;

 private:
  void Changed();
  int width_ = 16;
  int height_ = 16;
  TDrawingStyle drawingStyle_ = dsNormal;
  std::vector<std::unique_ptr<vcl_detail::ImageData>> images_;
};
