// Still capture: the renderer's current picture, cut to the display mode and
// stretched to the native frame size, as a JPEG of quality 100.
#include <cstring>
#include <memory>

#include <rtl/Classes.h>
#include <rtl/Exception.h>

#include "playback/PlayControl.h"
#include "shellcore/MyLogModule.h"

namespace {

// The part of the native frame (w x h) a display mode shows, and the size of the
// still it becomes; halves are integer halves.
struct StillCut {
  TRect source;
  int width, height;
};

StillCut CutOf(int mode, int w, int h) {
  switch (mode) {
    case 2: return {Rect(0, 0, w, h / 2), w, h / 2};
    case 11: return {Rect(0, 0, w / 2, h / 2), w, h};
    case 12: return {Rect(w / 2, 0, w / 2 + w / 2, h / 2), w, h};
    case 13: return {Rect(0, h / 2, w / 2, h / 2 + h / 2), w, h};
    case 14: return {Rect(w / 2, h / 2, w / 2 + w / 2, h / 2 + h / 2), w, h};
    default: return {Rect(0, 0, w, h), w, h};
  }
}

// The renderer's packed DIB as a picture: a BMP file is the DIB behind a
// 14-byte file header.
void LoadPackedDib(TBitmap* bitmap, const BYTE* dib) {
  BITMAPINFOHEADER header;
  std::memcpy(&header, dib, sizeof header);
  const long height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
  const uint32_t stride = ((static_cast<uint32_t>(header.biWidth) * header.biBitCount + 31) / 32) * 4;
  const uint32_t pixels = stride * static_cast<uint32_t>(height);
  const uint32_t offset = 14 + sizeof header;
  const uint32_t fileSize = offset + pixels;
  unsigned char fileHeader[14] = {'B', 'M'};
  for (int i = 0; i < 4; ++i) {
    fileHeader[2 + i] = static_cast<unsigned char>(fileSize >> (8 * i));
    fileHeader[10 + i] = static_cast<unsigned char>(offset >> (8 * i));
  }
  TMemoryStream stream;
  stream.Write(fileHeader, sizeof fileHeader);
  stream.Write(dib, static_cast<int>(sizeof header + pixels));
  stream.SetPosition(0);
  bitmap->LoadFromStream(&stream);
}

// Fills jpeg with the picture on show cut to the display mode; false when the
// renderer has none.
bool GrabStill(IVMRWindowlessControl9* renderer, TJPEGImage* jpeg) {
  if (!renderer || !jpeg) return false;
  jpeg->CompressionQuality = 100;
  LONG w = 0, h = 0;
  if (FAILED(renderer->GetNativeVideoSize(&w, &h, nullptr, nullptr))) return false;
  BYTE* dib = nullptr;
  if (FAILED(renderer->GetCurrentImage(&dib)) || !dib) {
    if (dib) CoTaskMemFree(dib);
    return false;
  }
  std::unique_ptr<BYTE, void (*)(void*)> hold(dib, CoTaskMemFree);
  TBitmap frame;
  LoadPackedDib(&frame, dib);
  StillCut cut = CutOf(DisplayMode, w, h);
  TBitmap still;
  still.PixelFormat = pf24bit;
  still.SetSize(cut.width, cut.height);
  still.Canvas->CopyRect(Rect(0, 0, cut.width, cut.height), frame.Canvas, cut.source);
  jpeg->Assign(&still);
  return true;
}

}  // namespace

bool TPlayControl::SaveBMP(const UnicodeString& fileName) {
  try {
    TJPEGImage jpeg;
    if (!GrabStill(FWindowlessControl, &jpeg)) return false;
    jpeg.SaveToFile(fileName);
    return true;
  } catch (Exception& e) {
    LogHandlerFailure("TPlayControl::SaveBMP", e);
    return false;
  }
}

bool TPlayControl::SaveBmpForKYT(TJPEGImage* jpeg) {
  try {
    return GrabStill(FWindowlessControl, jpeg);
  } catch (Exception& e) {
    LogHandlerFailure("TPlayControl::SaveBmpForKYT", e);
    return false;
  }
}
