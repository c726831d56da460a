// Colours, fonts, pens, brushes, canvases and pictures.
//
// TColor is 0x00BBGGRR (red in the lowest byte); negative values are system
// colours (clBtnFace, clWindow...). Fonts are measured in pixels at 96 dots per
// inch: Height < 0 is the character height, Height > 0 the cell height; Size is
// in points. The Japanese font names of the program's forms ("ＭＳ Ｐゴシック",
// "MS UI Gothic", "ＭＳ ゴシック", "Meiryo UI", ...) are drawn with the installed
// IPA fonts.
//
// Pictures: TBitmap (BMP files, a canvas to draw on), TJPEGImage, TPngImage,
// held by a TPicture. Named picture resources load through
// TJPEGImage::LoadFromResourceName / TPicture::LoadFromResourceName.
#pragma once

#include <cstdint>
#include <memory>

#include <rtl/Classes.h>
#include <rtl/Exception.h>
#include <rtl/System.h>
#include <vcl/Property.h>
#include <vcl/Types.h>
#include <win/WinTypes.h>

// The program's own module, for loading its picture resources by name.
extern HINSTANCE HInstance;

// A picture file or stream that cannot be read or written.
RTL_EXCEPTION_CLASS(EInvalidGraphic, Exception)
// No picture resource of that name.
RTL_EXCEPTION_CLASS(EResNotFound, Exception)

// ---------------------------------------------------------------------------
// Colours

enum TColor : int32_t {
  clSystemColor = static_cast<int32_t>(0xFF000000),
};

constexpr TColor clScrollBar = TColor(0xFF000000 | 0);
constexpr TColor clBackground = TColor(0xFF000000 | 1);
constexpr TColor clActiveCaption = TColor(0xFF000000 | 2);
constexpr TColor clInactiveCaption = TColor(0xFF000000 | 3);
constexpr TColor clMenu = TColor(0xFF000000 | 4);
constexpr TColor clWindow = TColor(0xFF000000 | 5);
constexpr TColor clWindowFrame = TColor(0xFF000000 | 6);
constexpr TColor clMenuText = TColor(0xFF000000 | 7);
constexpr TColor clWindowText = TColor(0xFF000000 | 8);
constexpr TColor clCaptionText = TColor(0xFF000000 | 9);
constexpr TColor clActiveBorder = TColor(0xFF000000 | 10);
constexpr TColor clInactiveBorder = TColor(0xFF000000 | 11);
constexpr TColor clAppWorkSpace = TColor(0xFF000000 | 12);
constexpr TColor clHighlight = TColor(0xFF000000 | 13);
constexpr TColor clHighlightText = TColor(0xFF000000 | 14);
constexpr TColor clBtnFace = TColor(0xFF000000 | 15);
constexpr TColor clBtnShadow = TColor(0xFF000000 | 16);
constexpr TColor clGrayText = TColor(0xFF000000 | 17);
constexpr TColor clBtnText = TColor(0xFF000000 | 18);
constexpr TColor clInactiveCaptionText = TColor(0xFF000000 | 19);
constexpr TColor clBtnHighlight = TColor(0xFF000000 | 20);
constexpr TColor cl3DDkShadow = TColor(0xFF000000 | 21);
constexpr TColor cl3DLight = TColor(0xFF000000 | 22);
constexpr TColor clInfoText = TColor(0xFF000000 | 23);
constexpr TColor clInfoBk = TColor(0xFF000000 | 24);

constexpr TColor clBlack = TColor(0x000000);
constexpr TColor clMaroon = TColor(0x000080);
constexpr TColor clGreen = TColor(0x008000);
constexpr TColor clOlive = TColor(0x008080);
constexpr TColor clNavy = TColor(0x800000);
constexpr TColor clPurple = TColor(0x800080);
constexpr TColor clTeal = TColor(0x808000);
constexpr TColor clGray = TColor(0x808080);
constexpr TColor clSilver = TColor(0xC0C0C0);
constexpr TColor clRed = TColor(0x0000FF);
constexpr TColor clLime = TColor(0x00FF00);
constexpr TColor clYellow = TColor(0x00FFFF);
constexpr TColor clBlue = TColor(0xFF0000);
constexpr TColor clFuchsia = TColor(0xFF00FF);
constexpr TColor clAqua = TColor(0xFFFF00);
constexpr TColor clWhite = TColor(0xFFFFFF);
constexpr TColor clLtGray = TColor(0xC0C0C0);
constexpr TColor clDkGray = TColor(0x808080);
constexpr TColor clMoneyGreen = TColor(0xC0DCC0);
constexpr TColor clSkyBlue = TColor(0xF0CAA6);
constexpr TColor clCream = TColor(0xF0FBFF);
constexpr TColor clMedGray = TColor(0xA4A0A0);
constexpr TColor clNone = TColor(0x1FFFFFFF);
constexpr TColor clDefault = TColor(0x20000000);

constexpr uint32_t RGB(int r, int g, int b) {
  return static_cast<uint32_t>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(uint32_t c) { return static_cast<int>(c & 0xFF); }
constexpr int GetGValue(uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int GetBValue(uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); }
// The RGB value of a colour (system colours resolved).
int ColorToRGB(TColor color);

// ---------------------------------------------------------------------------
// Cursors

using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crUpArrow = -10;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crDrag = -12;
constexpr TCursor crNoDrop = -13;
constexpr TCursor crHSplit = -14;
constexpr TCursor crVSplit = -15;
constexpr TCursor crMultiDrag = -16;
constexpr TCursor crSQLWait = -17;
constexpr TCursor crNo = -18;
constexpr TCursor crAppStart = -19;
constexpr TCursor crHelp = -20;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crSizeAll = -22;
constexpr TCursor crSize = crSizeAll;

// ---------------------------------------------------------------------------
// Fonts, pens and brushes

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = Set<TFontStyle, fsBold, fsStrikeOut>;
enum TFontPitch { fpDefault, fpVariable, fpFixed };
using TFontCharset = uint8_t;
constexpr TFontCharset ANSI_CHARSET = 0;
constexpr TFontCharset DEFAULT_CHARSET = 1;
constexpr TFontCharset SHIFTJIS_CHARSET = 128;

// Common base of fonts, pens and brushes: OnChange runs after every change.
class TGraphicsObject : public TPersistent {
 public:
  TNotifyEvent OnChange;

 protected:
  void Changed();
  // Sets a property's field; OnChange runs when the value differs.
  template <typename T>
  void SetField(T& field, const T& value) {
    if (field == value) return;
    field = value;
    Changed();
  }
};

class TFont : public TGraphicsObject {
 public:
  using Self = TFont;
  TFont();
  ~TFont() override;

  void Assign(TPersistent* source) override;

  String GetName() const { return name_; }
  void SetName(const String& name);
  int GetHeight() const { return height_; }
  void SetHeight(int height);
  int GetSize() const;
  void SetSize(int points);
  TFontStyles GetStyle() const { return style_; }
  void SetStyle(TFontStyles style);
  TColor GetColor() const { return color_; }
  void SetColor(TColor color);
  TFontCharset GetCharset() const { return charset_; }
  void SetCharset(TFontCharset charset);
  TFontPitch GetPitch() const { return pitch_; }
  void SetPitch(TFontPitch pitch);
  int GetPixelsPerInch() const { return ppi_; }
  void SetPixelsPerInch(int ppi) { ppi_ = ppi > 0 ? ppi : 96; }

  VCL_PROPERTY(String, Name);
  VCL_PROPERTY(int, Height);
  VCL_PROPERTY(int, Size);
  VCL_PROPERTY(TFontStyles, Style);
  VCL_PROPERTY(TColor, Color);
  VCL_PROPERTY(TFontCharset, Charset);
  VCL_PROPERTY(TFontPitch, Pitch);
  VCL_PROPERTY(int, PixelsPerInch);

 private:
  String name_;
  int height_;
  TFontStyles style_;
  TColor color_;
  TFontCharset charset_;
  TFontPitch pitch_;
  int ppi_;
};

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode {
  pmBlack,
  pmWhite,
  pmNop,
  pmNot,
  pmCopy,
  pmNotCopy,
  pmMergePenNot,
  pmMaskPenNot,
  pmMergeNotPen,
  pmMaskNotPen,
  pmMerge,
  pmNotMerge,
  pmMask,
  pmNotMask,
  pmXor,
  pmNotXor
};

class TPen : public TGraphicsObject {
 public:
  using Self = TPen;
  TPen();
  void Assign(TPersistent* source) override;

  TColor GetColor() const { return color_; }
  void SetColor(TColor color);
  int GetWidth() const { return width_; }
  void SetWidth(int width);
  TPenStyle GetStyle() const { return style_; }
  void SetStyle(TPenStyle style);
  TPenMode GetMode() const { return mode_; }
  void SetMode(TPenMode mode);

  VCL_PROPERTY(TColor, Color);
  VCL_PROPERTY(int, Width);
  VCL_PROPERTY(TPenStyle, Style);
  VCL_PROPERTY(TPenMode, Mode);

 private:
  TColor color_ = clBlack;
  int width_ = 1;
  TPenStyle style_ = psSolid;
  TPenMode mode_ = pmCopy;
};

enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };

class TBrush : public TGraphicsObject {
 public:
  using Self = TBrush;
  TBrush();
  void Assign(TPersistent* source) override;

  TColor GetColor() const { return color_; }
  void SetColor(TColor color);
  TBrushStyle GetStyle() const { return style_; }
  void SetStyle(TBrushStyle style);

  VCL_PROPERTY(TColor, Color);
  VCL_PROPERTY(TBrushStyle, Style);

 private:
  TColor color_ = clWhite;
  TBrushStyle style_ = bsSolid;
};

// ---------------------------------------------------------------------------
// Pictures

class TCanvas;
class TBitmap;

namespace vcl_detail {
struct ImageData;    // the pixels of a picture (a QImage)
class CanvasTarget;  // what a canvas draws on
}  // namespace vcl_detail

class TGraphic : public TPersistent {
 public:
  using Self = TGraphic;
  TGraphic();
  ~TGraphic() override;

  virtual int GetWidth() const;
  virtual void SetWidth(int width);
  virtual int GetHeight() const;
  virtual void SetHeight(int height);
  virtual bool GetEmpty() const;
  bool GetTransparent() const { return transparent_; }
  virtual void SetTransparent(bool transparent);

  virtual void LoadFromFile(const String& fileName);
  virtual void SaveToFile(const String& fileName);
  virtual void LoadFromStream(TStream* stream) = 0;
  virtual void SaveToStream(TStream* stream) = 0;

  VCL_PROPERTY(int, Width);
  VCL_PROPERTY(int, Height);
  VCL_READ_PROPERTY(bool, Empty);
  VCL_PROPERTY(bool, Transparent);

  TNotifyEvent OnChange;

  // The pixels as the forms layer draws them (see <vcl/QtBridge.h>).
  vcl_detail::ImageData& Data() const { return *data_; }
  // Called after the pixels changed.
  virtual void Changed();

 protected:
  std::unique_ptr<vcl_detail::ImageData> data_;
  bool transparent_ = false;
};

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

class TBitmap : public TGraphic {
 public:
  using Self = TBitmap;
  TBitmap();
  TBitmap(int width, int height);
  ~TBitmap() override;

  void Assign(TPersistent* source) override;
  void SetWidth(int width) override;
  void SetHeight(int height) override;
  void SetSize(int width, int height);

  void LoadFromStream(TStream* stream) override;
  void SaveToStream(TStream* stream) override;
  // Any picture file Qt reads; saved as BMP.
  void LoadFromFile(const String& fileName) override;
  void SaveToFile(const String& fileName) override;
  void LoadFromResourceName(HINSTANCE instance, const String& name);

  TCanvas* GetCanvas();
  TPixelFormat GetPixelFormat() const { return pixelFormat_; }
  void SetPixelFormat(TPixelFormat format);
  TColor GetTransparentColor() const { return transparentColor_; }
  void SetTransparentColor(TColor color) { transparentColor_ = color; }

  VCL_READ_OBJECT_PROPERTY(TCanvas, Canvas);
  VCL_PROPERTY(TPixelFormat, PixelFormat);
  VCL_PROPERTY(TColor, TransparentColor);

 private:
  std::unique_ptr<TCanvas> canvas_;
  TPixelFormat pixelFormat_ = pfDevice;
  TColor transparentColor_ = clDefault;
};

enum TJPEGPerformance { jpBestQuality, jpBestSpeed };
enum TJPEGScale { jsFullSize, jsHalf, jsQuarter, jsEighth };

class TJPEGImage : public TGraphic {
 public:
  using Self = TJPEGImage;
  TJPEGImage();
  ~TJPEGImage() override;

  // From another TJPEGImage, a TBitmap or any other picture.
  void Assign(TPersistent* source) override;
  void LoadFromStream(TStream* stream) override;
  void SaveToStream(TStream* stream) override;
  void LoadFromFile(const String& fileName) override;
  void SaveToFile(const String& fileName) override;
  // One of the program's picture resources ("BTN_A_1", "JPG_BASE0", ...);
  // raises EResNotFound when there is none of that name.
  void LoadFromResourceName(HINSTANCE instance, const String& name);
  void LoadFromBytes(const void* data, size_t size);

  // 1..100; used when the picture is encoded (after Assign from a bitmap).
  int GetCompressionQuality() const { return quality_; }
  void SetCompressionQuality(int quality);
  bool GetGrayscale() const { return grayscale_; }
  void SetGrayscale(bool grayscale);

  VCL_PROPERTY(int, CompressionQuality);
  VCL_PROPERTY(bool, Grayscale);

  // Encodes the pixels now (the JPEG bytes are kept until the pixels change).
  void Compress();

  void Changed() override;

 private:
  std::string bytes_;  // the encoded picture, empty until needed
  int quality_ = 90;
  bool grayscale_ = false;
};

class TPngImage : public TGraphic {
 public:
  using Self = TPngImage;
  TPngImage();
  ~TPngImage() override;

  void Assign(TPersistent* source) override;
  void LoadFromStream(TStream* stream) override;
  void SaveToStream(TStream* stream) override;
  void LoadFromFile(const String& fileName) override;
  void SaveToFile(const String& fileName) override;
  void LoadFromResourceName(HINSTANCE instance, const String& name);
};

// A window icon: any picture file Qt reads (.ico, .png...).
class TIcon : public TGraphic {
 public:
  using Self = TIcon;
  TIcon();
  ~TIcon() override;
  void Assign(TPersistent* source) override;
  void LoadFromStream(TStream* stream) override;
  void SaveToStream(TStream* stream) override;
};

// Holds one picture of any kind; TImage shows it.
class TPicture : public TPersistent {
 public:
  using Self = TPicture;
  TPicture();
  ~TPicture() override;

  // A TPicture or any TGraphic (copied); nullptr empties the picture.
  void Assign(TPersistent* source) override;
  // By the file's extension: .bmp, .jpg/.jpeg, .png (others through TBitmap).
  void LoadFromFile(const String& fileName);
  void SaveToFile(const String& fileName);
  // A picture resource, as a JPEG.
  void LoadFromResourceName(HINSTANCE instance, const String& name);

  TGraphic* GetGraphic() const { return graphic_.get(); }
  void SetGraphic(TGraphic* graphic);  // copies it
  // The picture as a bitmap: a picture of another kind is replaced by an empty
  // bitmap, as the class library does.
  TBitmap* GetBitmap();
  void SetBitmap(TBitmap* bitmap);
  int GetWidth() const;
  int GetHeight() const;

  VCL_OBJECT_PROPERTY(TGraphic, Graphic);
  VCL_OBJECT_PROPERTY(TBitmap, Bitmap);
  VCL_READ_PROPERTY(int, Width);
  VCL_READ_PROPERTY(int, Height);

  TNotifyEvent OnChange;

 private:
  void Changed();
  void Take(std::unique_ptr<TGraphic> graphic);
  std::unique_ptr<TGraphic> graphic_;
};

// ---------------------------------------------------------------------------
// Canvas

enum TCopyMode { cmSrcCopy, cmSrcAnd, cmSrcInvert, cmSrcPaint, cmBlackness, cmWhiteness };

class TCanvas : public TPersistent {
 public:
  using Self = TCanvas;
  TCanvas();
  explicit TCanvas(std::unique_ptr<vcl_detail::CanvasTarget> target);
  ~TCanvas() override;

  TFont* GetFont() const { return font_.get(); }
  void SetFont(TFont* font) { font_->Assign(font); }
  TPen* GetPen() const { return pen_.get(); }
  void SetPen(TPen* pen) { pen_->Assign(pen); }
  TBrush* GetBrush() const { return brush_.get(); }
  void SetBrush(TBrush* brush) { brush_->Assign(brush); }
  TPoint GetPenPos() const { return penPos_; }
  void SetPenPos(TPoint p) { penPos_ = p; }
  TColor GetPixels(int x, int y) const;
  void SetPixels(int x, int y, TColor color);

  VCL_OBJECT_PROPERTY(TFont, Font);
  VCL_OBJECT_PROPERTY(TPen, Pen);
  VCL_OBJECT_PROPERTY(TBrush, Brush);
  VCL_PROPERTY(TPoint, PenPos);

  // Pixels[x][y]
  class PixelColumn {
   public:
    PixelColumn(TCanvas* c, int x) : c_(c), x_(x) {}
    class Ref {
     public:
      Ref(TCanvas* c, int x, int y) : c_(c), x_(x), y_(y) {}
      operator TColor() const { return c_->GetPixels(x_, y_); }
      Ref& operator=(TColor color) {
        c_->SetPixels(x_, y_, color);
        return *this;
      }

     private:
      TCanvas* c_;
      int x_, y_;
    };
    Ref operator[](int y) const { return Ref(c_, x_, y); }

   private:
    TCanvas* c_;
    int x_;
  };
  class PixelGrid {
   public:
    explicit PixelGrid(TCanvas* c) : c_(c) {}
    PixelColumn operator[](int x) const { return PixelColumn(c_, x); }

   private:
    TCanvas* c_;
  };
  PixelGrid Pixels{this};

  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  void Rectangle(int x1, int y1, int x2, int y2);
  void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
  void FillRect(const TRect& r);
  void Ellipse(int x1, int y1, int x2, int y2);
  void Ellipse(const TRect& r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }
  void RoundRect(int x1, int y1, int x2, int y2, int x3, int y3);
  // points[0..lastIndex], as the class library passes them.
  void Polygon(const TPoint* points, int lastIndex);
  void Polyline(const TPoint* points, int lastIndex);
  void Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
  // (x, y) is the top left of the text; the brush fills behind it unless its
  // style is bsClear.
  void TextOut(int x, int y, const String& text);
  int TextWidth(const String& text);
  int TextHeight(const String& text);
  TSize TextExtent(const String& text);
  void Draw(int x, int y, TGraphic* graphic);
  void StretchDraw(const TRect& r, TGraphic* graphic);
  // Copies source's rectangle into dest, stretched to fit. The source may be a
  // bitmap's canvas or a control's (TControlCanvas: what the control shows).
  void CopyRect(const TRect& dest, TCanvas* source, const TRect& sourceRect);
  void Refresh() {}

  vcl_detail::CanvasTarget* Target() const { return target_.get(); }
  void SetTarget(std::unique_ptr<vcl_detail::CanvasTarget> target);

 private:
  std::unique_ptr<vcl_detail::CanvasTarget> target_;
  std::unique_ptr<TFont> font_;
  std::unique_ptr<TPen> pen_;
  std::unique_ptr<TBrush> brush_;
  TPoint penPos_;
};
