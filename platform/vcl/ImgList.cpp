// Image lists.
#include <vcl/ImgList.h>

#include <QPainter>

#include <algorithm>

#include <rtl/Exception.h>
#include <rtl/SysUtils.h>

#include "Internal.h"

TImageList::TImageList(TComponent* AOwner) : TComponent(AOwner) {}
TImageList::~TImageList() = default;

// Any width change clears the list, because the stored pictures were fitted to the old size.
// Values below 1 become 1, so SetWidth(0) on a 16-wide list stores 1 and empties it.
void TImageList::SetWidth(int v) {
  if (v == width_) return;
  width_ = std::max(v, 1);
  Clear();
}

void TImageList::SetHeight(int v) {
  if (v == height_) return;
  height_ = std::max(v, 1);
  Clear();
}

// The handler runs inside Guard, so an exception from OnChange goes to the application's handler
// and does not reach the caller of Add, Delete or Clear.
void TImageList::Changed() {
  if (OnChange) vcl_detail::Guard(this, [&] { OnChange(this); });
}

namespace {
// Always returns an ARGB32 copy of exactly w by h pixels, stretched without keeping the aspect
// ratio, so a 32x16 picture becomes 16x16. Add relies on this when it walks width_ 32-bit pixels
// per scan line.
QImage Fit(const QImage& image, int w, int h) {
  if (image.width() == w && image.height() == h) return image.convertToFormat(QImage::Format_ARGB32);
  return image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32);
}
}  // namespace

int TImageList::Add(TBitmap* image, TBitmap* mask) {
  if (!image) throw EInvalidOperation("Invalid image");
  auto data = std::make_unique<vcl_detail::ImageData>();
  data->image = Fit(image->Data().image, width_, height_);
  // The mask is fitted to the same size, so both loops stay in bounds. A mask pixel brighter than
  // mid-gray (127) turns the picture's pixel fully transparent (0).
  if (mask && !mask->GetEmpty()) {
    QImage m = Fit(mask->Data().image, width_, height_);
    for (int y = 0; y < height_; ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(data->image.scanLine(y));
      const QRgb* ml = reinterpret_cast<const QRgb*>(m.constScanLine(y));
      for (int x = 0; x < width_; ++x)
        if (qGray(ml[x]) > 127) line[x] = 0;
    }
  }
  images_.push_back(std::move(data));
  Changed();
  return GetCount() - 1;
}

// The new picture is appended by Add, moved over the old entry, and the surplus last slot is
// dropped. If Add throws on a null image, the list is left unchanged. OnChange fires twice, and
// during the first call Count is one higher.
void TImageList::Replace(int index, TBitmap* image, TBitmap* mask) {
  if (index < 0 || index >= GetCount()) throw EInvalidOperation("Invalid image list index");
  int added = Add(image, mask);
  images_[static_cast<size_t>(index)] = std::move(images_[static_cast<size_t>(added)]);
  images_.pop_back();
  Changed();
}

// Later pictures move down one index.
void TImageList::Delete(int index) {
  if (index < 0 || index >= GetCount()) throw EInvalidOperation("Invalid image list index");
  images_.erase(images_.begin() + index);
  Changed();
}

void TImageList::Clear() {
  images_.clear();
  Changed();
}

// Out-of-range indexes give nullptr. The pointer stays valid until that entry is replaced, deleted
// or cleared.
vcl_detail::ImageData* TImageList::Image(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return images_[static_cast<size_t>(index)].get();
}

void TImageList::Draw(TCanvas* canvas, int x, int y, int index, bool enabled) {
  vcl_detail::ImageData* data = Image(index);
  if (!canvas || !data) return;
  TBitmap bitmap;
  QImage image = data->image;
  // Grayscale8 has no alpha channel, so the disabled copy comes back fully opaque.
  if (!enabled) image = image.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_ARGB32);
  vcl_qt::SetImage(&bitmap, image);
  bitmap.SetPixelFormat(pf32bit);
  canvas->Draw(x, y, &bitmap);
}

void TImageList::GetBitmap(int index, TBitmap* image) {
  vcl_detail::ImageData* data = Image(index);
  if (!image) return;
  // An index with no picture empties the target bitmap to 0x0.
  if (!data) {
    image->SetSize(0, 0);
    return;
  }
  vcl_qt::SetImage(image, data->image);
}
