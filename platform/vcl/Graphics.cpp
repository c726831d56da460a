// Colours, fonts, pens, brushes, pictures and canvases on QImage and QPainter.
#include <vcl/Graphics.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImageReader>
#include <QImageWriter>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include <rtl/Exception.h>
#include <rtl/SysUtils.h>

#include "Internal.h"

// Only passed on to LoadFromResourceName, whose versions here ignore the instance argument.
HINSTANCE HInstance = reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(0x400000));

using vcl_detail::FromQ;
using vcl_detail::ToQ;

namespace {

// The largest picture file read: far beyond the pictures the program shows.
constexpr long long kMostPictureBytes = 64LL << 20;

// Windows 10 default system colours, as 0xRRGGBB.
constexpr uint32_t kSystemColors[] = {
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000, 0x000000,
    0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x0078D7, 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D,
    0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000, 0xFFFFE1,
};

// Multiplies in 64 bits, so a*b cannot overflow before the division, and rounds halves away from
// zero. MulDivRound(-11, 72, 96): -792 becomes (-792 - 48) / 96 = -8. A zero divisor gives -1.
int MulDivRound(int a, int b, int c) {
  if (c == 0) return -1;
  long long p = static_cast<long long>(a) * b;
  long long q = p >= 0 ? (p + c / 2) / c : (p - c / 2) / c;
  return static_cast<int>(q);
}

// The installed family that stands for a font name of the program's forms.
QString MapFamily(const String& name) {
  // Surrounding spaces are removed and the comparisons below ignore case.
  QString n = ToQ(name).trimmed();
  if (n.startsWith(u'@')) n.remove(0, 1);  // vertical-writing variant
  static const char16_t* gothicFixed[] = {u"ＭＳ ゴシック", u"MS Gothic", u"ＭＳゴシック", u"Osaka－等幅"};
  static const char16_t* gothicProportional[] = {
      u"ＭＳ Ｐゴシック", u"MS PGothic", u"ＭＳＰゴシック",     u"MS UI Gothic",
      u"Meiryo",          u"Meiryo UI",  u"メイリオ",           u"Yu Gothic",
      u"Yu Gothic UI",    u"游ゴシック", u"ヒラギノ角ゴ Pro W3"};
  static const char16_t* minchoFixed[] = {u"ＭＳ 明朝", u"MS Mincho"};
  static const char16_t* minchoProportional[] = {u"ＭＳ Ｐ明朝", u"MS PMincho", u"Yu Mincho", u"游明朝"};
  auto in = [&](const auto& table) {
    for (const char16_t* t : table)
      if (n.compare(QString::fromUtf16(t), Qt::CaseInsensitive) == 0) return true;
    return false;
  };
  // Known Japanese names map to the IPA family of the same kind, fixed or proportional, Gothic or
  // Mincho; any other name passes through for Qt's substitutions to resolve.
  if (in(gothicFixed)) return QStringLiteral("IPAGothic");
  if (in(gothicProportional)) return QStringLiteral("IPAPGothic");
  if (in(minchoFixed)) return QStringLiteral("IPAMincho");
  if (in(minchoProportional)) return QStringLiteral("IPAPMincho");
  return n;
}

QImage NewImage(int w, int h, TPixelFormat format) {
  // Negative sizes become 0. pf32bit gives ARGB32 and every other format RGB32, the only two
  // formats the pictures hold.
  QImage image(std::max(w, 0), std::max(h, 0), format == pf32bit ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  // New pixels are white, both in a new bitmap and in the area a bitmap gains when it grows.
  image.fill(Qt::white);
  return image;
}

std::string ReadAll(TStream* stream) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    // Reads 64 KiB at a time until Read reports nothing more.
    int n = stream->Read(buffer, sizeof buffer);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

void WriteAll(TStream* stream, const QByteArray& bytes) {
  if (!bytes.isEmpty()) stream->WriteBuffer(bytes.constData(), static_cast<int>(bytes.size()));
}

// A picture file's bytes: a file only (a pipe or device of that name fails at
// once), of at most kMostPictureBytes.
std::string ReadFileBytes(const String& fileName) {
  TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
  std::string bytes;
  if (!f.ReadAtOpenSize(bytes, kMostPictureBytes))
    throw EFOpenError("Cannot open file \"" + fileName + "\". The file is too large for a picture.");
  return bytes;
}

// A picture file written whole or not at all; a pipe, device or socket of that
// name (never waited on), a folder or a read-only file stays as it is.
void WriteFileBytes(const String& fileName, const QByteArray& bytes) {
  if (!WriteFileAtomically(fileName, bytes.constData(), static_cast<size_t>(bytes.size())))
    throw EFCreateError("Cannot create file \"" + fileName + "\". " + SysErrorMessage(GetLastOSError()));
}

QByteArray Encode(const QImage& image, const char* format, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  // A negative quality leaves the writer's default.
  if (quality >= 0) writer.setQuality(quality);
  if (!writer.write(image)) throw EInvalidGraphic("Cannot encode the picture: " + FromQ(writer.errorString()));
  return bytes;
}

QImage Decode(const std::string& bytes, const char* format, const char* kind) {
  // Wraps the bytes without copying them; bytes outlives data, buffer and reader.
  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  // Orientation data in the file is not applied; pixels are used as stored.
  reader.setAutoTransform(false);
  QImage image = reader.read();
  if (image.isNull()) throw EInvalidGraphic(String(kind) + " image is not valid");
  // Every decoded picture is brought to RGB32 or ARGB32 (the latter only when it has alpha), which
  // the pixel code and the canvas expect.
  if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
    image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  return image;
}

std::string ResourceBytes(const String& name) {
  // Looked up as a JPEG file in the Qt resource folder "pictures"; a missing resource throws
  // EResNotFound.
  QFile f(":/pictures/" + ToQ(name) + ".jpg");
  if (!f.open(QIODevice::ReadOnly)) throw EResNotFound("Resource " + name + " not found");
  QByteArray data = f.readAll();
  return std::string(data.constData(), static_cast<size_t>(data.size()));
}

// The lower-cased part after the last dot: "Photo.JPG" gives "jpg", a name without a dot gives an
// empty string.
QString Extension(const String& fileName) { return QFileInfo(ToQ(fileName)).suffix().toLower(); }

}  // namespace

int ColorToRGB(TColor color) {
  uint32_t c = static_cast<uint32_t>(color);
  // With the high bit set the low byte indexes the system colours, and an index past the table
  // gives black. The table's 0xRRGGBB value is repacked through RGB so both branches return the
  // same layout.
  if (c & 0x80000000u) {
    uint32_t index = c & 0xFF;
    uint32_t rgb = index < std::size(kSystemColors) ? kSystemColors[index] : 0;
    return static_cast<int>(RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
  }
  return static_cast<int>(c & 0xFFFFFF);
}

// ---------------------------------------------------------------------------

void TGraphicsObject::Changed() {
  if (OnChange) OnChange(this);
}

TFont::TFont()
    : name_("Tahoma"), height_(-11), color_(clWindowText), charset_(DEFAULT_CHARSET), pitch_(fpDefault), ppi_(96) {}
TFont::~TFont() = default;

void TFont::Assign(TPersistent* source) {
  if (auto* f = dynamic_cast<TFont*>(source)) {
    name_ = f->name_;
    // Same size in points when the devices differ.
    height_ = f->ppi_ == ppi_ ? f->height_ : MulDivRound(f->height_, ppi_, f->ppi_);
    style_ = f->style_;
    color_ = f->color_;
    charset_ = f->charset_;
    pitch_ = f->pitch_;
    Changed();
    return;
  }
  TPersistent::Assign(source);
}

void TFont::SetName(const String& name) {
  // An empty name is ignored, so a font always has a family to map.
  if (name == name_ || name.IsEmpty()) return;
  name_ = name;
  Changed();
}
void TFont::SetHeight(int height) { SetField(height_, height); }
// Pixels to points: -11 at 96 ppi gives 8; SetSize(8) at 96 ppi gives back -11.
int TFont::GetSize() const { return -MulDivRound(height_, 72, ppi_); }
void TFont::SetSize(int points) { SetHeight(-MulDivRound(points, ppi_, 72)); }
void TFont::SetStyle(TFontStyles style) { SetField(style_, style); }
void TFont::SetColor(TColor color) { SetField(color_, color); }
void TFont::SetCharset(TFontCharset charset) { SetField(charset_, charset); }
void TFont::SetPitch(TFontPitch pitch) { SetField(pitch_, pitch); }

TPen::TPen() = default;
void TPen::Assign(TPersistent* source) {
  if (auto* p = dynamic_cast<TPen*>(source)) {
    color_ = p->color_;
    width_ = p->width_;
    style_ = p->style_;
    mode_ = p->mode_;
    Changed();
    return;
  }
  TPersistent::Assign(source);
}
void TPen::SetColor(TColor color) { SetField(color_, color); }
void TPen::SetWidth(int width) { SetField(width_, width); }
void TPen::SetStyle(TPenStyle style) { SetField(style_, style); }
void TPen::SetMode(TPenMode mode) { SetField(mode_, mode); }

TBrush::TBrush() = default;
void TBrush::Assign(TPersistent* source) {
  if (auto* b = dynamic_cast<TBrush*>(source)) {
    color_ = b->color_;
    style_ = b->style_;
    Changed();
    return;
  }
  TPersistent::Assign(source);
}
void TBrush::SetColor(TColor color) {
  // An unchanged colour still acts on a cleared brush, making it solid.
  if (color == color_ && style_ != bsClear) return;
  color_ = color;
  // A colour makes a cleared brush solid again, as the class library does.
  if (style_ == bsClear) style_ = bsSolid;
  Changed();
}
void TBrush::SetStyle(TBrushStyle style) { SetField(style_, style); }

// ---------------------------------------------------------------------------
// Qt conversions

namespace vcl_qt {

QColor ToQColor(TColor color) {
  // clNone becomes fully transparent and clDefault black; every other value goes through
  // ColorToRGB.
  if (color == clNone) return QColor(Qt::transparent);
  if (color == clDefault) return QColor(Qt::black);
  int rgb = ColorToRGB(color);
  return QColor(GetRValue(static_cast<uint32_t>(rgb)), GetGValue(static_cast<uint32_t>(rgb)),
                GetBValue(static_cast<uint32_t>(rgb)));
}

TColor FromQColor(const QColor& color) { return TColor(RGB(color.red(), color.green(), color.blue())); }

// The characters' pixel size whose cell (ascent + descent) is cell pixels high.
static int CharacterPixels(const QFont& font, int cell) {
  // The cache is shared by all threads, hence the lock.
  static std::mutex lock;
  static std::map<std::pair<QString, int>, int> known;
  // Keyed by family list, boldness and cell height, the inputs the measurement below depends on.
  const auto key =
      std::make_pair(font.families().join(QChar(u',')) + (font.bold() ? QStringLiteral("+b") : QString()), cell);
  std::lock_guard<std::mutex> guard(lock);
  auto it = known.find(key);
  if (it != known.end()) return it->second;
  QFont probe(font);
  probe.setPixelSize(cell);
  const int height = QFontMetrics(probe).height();
  // Scales the size so that ascent plus descent fits the cell, rounded: for cell 16 and a measured
  // height of 20, (256 + 10) / 20 = 13. When the font already fits, the cell height is used
  // unchanged.
  const int px = height > cell ? std::max(1, (cell * cell + height / 2) / height) : cell;
  known.emplace(key, px);
  return px;
}

QFont ToQFont(const TFont* font) {
  EnsureApplication();
  QFont f;
  QString family = MapFamily(font->GetName());
  // IPAPGothic is a fallback for characters the mapped family lacks.
  f.setFamilies({family, QStringLiteral("IPAPGothic")});
  int px = std::abs(font->GetHeight());
  // Height 0 means the default size: 11 pixels at 96 ppi, 13 at 120 ppi.
  if (px == 0) px = 11 * font->GetPixelsPerInch() / 96;
  f.setPixelSize(std::max(1, px));
  TFontStyles s = font->GetStyle();
  f.setBold(s.Contains(fsBold));
  // A negative height is the characters' height, a positive one the cell's
  // (the characters and the space above them for accents).
  if (font->GetHeight() > 0) f.setPixelSize(CharacterPixels(f, font->GetHeight()));
  f.setItalic(s.Contains(fsItalic));
  f.setUnderline(s.Contains(fsUnderline));
  f.setStrikeOut(s.Contains(fsStrikeOut));
  if (font->GetPitch() == fpFixed) f.setFixedPitch(true);
  f.setStyleStrategy(QFont::PreferAntialias);
  return f;
}

const QImage& Image(const TGraphic* graphic) { return graphic->Data().image; }

void SetImage(TGraphic* graphic, const QImage& image) {
  QImage copy = image;
  // Brings any image to RGB32 or ARGB32, as Decode does, before the graphic takes it.
  if (copy.format() != QImage::Format_RGB32 && copy.format() != QImage::Format_ARGB32)
    copy = copy.convertToFormat(copy.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  graphic->Data().image = copy;
  graphic->Changed();
}

std::unique_ptr<TCanvas> CanvasOnPainter(QPainter* painter, int width, int height) {
  // Fonts drawn through this canvas use the device's logical DPI, or 96 when there is no painter
  // or device.
  int dpi = painter && painter->device() ? painter->device()->logicalDpiX() : 96;
  auto canvas =
      std::make_unique<TCanvas>(std::make_unique<vcl_detail::PainterTarget>(painter, QSize(width, height), dpi));
  canvas->GetFont()->SetPixelsPerInch(dpi);
  return canvas;
}

}  // namespace vcl_qt

// ---------------------------------------------------------------------------
// TGraphic

TGraphic::TGraphic() : data_(std::make_unique<vcl_detail::ImageData>()) { vcl_qt::EnsureApplication(); }
TGraphic::~TGraphic() = default;

int TGraphic::GetWidth() const { return data_->image.width(); }
int TGraphic::GetHeight() const { return data_->image.height(); }
// The base graphic ignores size changes; TBitmap replaces these.
void TGraphic::SetWidth(int) {}
void TGraphic::SetHeight(int) {}
bool TGraphic::GetEmpty() const { return data_->image.isNull(); }
void TGraphic::SetTransparent(bool transparent) {
  if (transparent == transparent_) return;
  transparent_ = transparent;
  Changed();
}
void TGraphic::LoadFromFile(const String& fileName) {
  std::string bytes = ReadFileBytes(fileName);
  // The whole file is read and checked first, then decoded from memory through the type's own
  // LoadFromStream.
  TBytesStream stream(TBytes(bytes.begin(), bytes.end()));
  LoadFromStream(&stream);
}
void TGraphic::SaveToFile(const String& fileName) {
  TMemoryStream stream;
  SaveToStream(&stream);
  // The file is written only after the whole picture has been encoded into memory.
  WriteFileBytes(fileName,
                 QByteArray(static_cast<const char*>(stream.Memory()), static_cast<qsizetype>(stream.Size())));
}
void TGraphic::Changed() {
  if (OnChange) OnChange(this);
}

// ---------------------------------------------------------------------------
// TBitmap

TBitmap::TBitmap() = default;
// Starts white at the given size in the default pixel format.
TBitmap::TBitmap(int width, int height) { SetSize(width, height); }
TBitmap::~TBitmap() = default;

void TBitmap::Assign(TPersistent* source) {
  // A null source empties the bitmap.
  if (source == nullptr) {
    data_->image = QImage();
    Changed();
    return;
  }
  if (auto* picture = dynamic_cast<TPicture*>(source)) {
    Assign(picture->GetGraphic());
    return;
  }
  if (auto* g = dynamic_cast<TGraphic*>(source)) {
    data_->image = g->Data().image;
    transparent_ = g->GetTransparent();
    // Pixel format and transparent colour come only from another bitmap; other graphics give just
    // their pixels and transparency.
    if (auto* b = dynamic_cast<TBitmap*>(g)) {
      pixelFormat_ = b->pixelFormat_;
      transparentColor_ = b->transparentColor_;
    }
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

void TBitmap::SetWidth(int width) { SetSize(width, GetHeight()); }
void TBitmap::SetHeight(int height) { SetSize(GetWidth(), height); }

void TBitmap::SetSize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  QImage& image = data_->image;
  // Same size: no new image and no change event.
  if (image.width() == width && image.height() == height) return;
  QImage sized = NewImage(width, height, pixelFormat_);
  // The old content stays at the top left and is cut off where the new size is smaller: 100x50
  // grown to 200x50 keeps the left 100 columns and fills the rest with white.
  if (!image.isNull() && width > 0 && height > 0) {
    QPainter p(&sized);
    p.drawImage(0, 0, image);
  }
  image = sized;
  Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
  if (format == pixelFormat_) return;
  pixelFormat_ = format;
  QImage& image = data_->image;
  if (!image.isNull()) {
    // Leaving pf32bit drops the alpha channel for good.
    image = image.convertToFormat(format == pf32bit ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    Changed();
  }
}

void TBitmap::LoadFromStream(TStream* stream) {
  std::string bytes = ReadAll(stream);
  // Format nullptr lets Qt detect the file type, so any picture type it reads loads into a bitmap.
  data_->image = Decode(bytes, nullptr, "Bitmap");
  Changed();
}
void TBitmap::SaveToStream(TStream* stream) {
  QImage image = data_->image;
  if (image.isNull()) image = NewImage(0, 0, pixelFormat_);
  // Without pf32bit the BMP is written without alpha.
  if (pixelFormat_ != pf32bit && image.format() != QImage::Format_RGB32)
    image = image.convertToFormat(QImage::Format_RGB32);
  WriteAll(stream, Encode(image, "BMP", -1));
}
void TBitmap::LoadFromFile(const String& fileName) { TGraphic::LoadFromFile(fileName); }
void TBitmap::SaveToFile(const String& fileName) { TGraphic::SaveToFile(fileName); }
void TBitmap::LoadFromResourceName(HINSTANCE, const String& name) {
  data_->image = Decode(ResourceBytes(name), "JPG", "JPEG");
  Changed();
}

TCanvas* TBitmap::GetCanvas() {
  // Made on first use; it draws straight into this bitmap's image, and each drawing operation
  // fires Changed.
  if (!canvas_) canvas_ = std::make_unique<TCanvas>(std::make_unique<vcl_detail::ImageTarget>(this));
  return canvas_.get();
}

// ---------------------------------------------------------------------------
// TJPEGImage

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() = default;

void TJPEGImage::Assign(TPersistent* source) {
  if (source == nullptr) {
    data_->image = QImage();
    Changed();
    return;
  }
  if (auto* j = dynamic_cast<TJPEGImage*>(source)) {
    data_->image = j->data_->image;
    quality_ = j->quality_;
    grayscale_ = j->grayscale_;
    // Changed clears bytes_, so the source's encoded bytes are copied only after it; SaveToStream
    // then writes those bytes without encoding again.
    Changed();
    bytes_ = j->bytes_;
    return;
  }
  if (auto* picture = dynamic_cast<TPicture*>(source)) {
    Assign(picture->GetGraphic());
    return;
  }
  if (auto* g = dynamic_cast<TGraphic*>(source)) {
    QImage image = g->Data().image;
    // JPEG holds no alpha, so the channel is dropped.
    if (image.hasAlphaChannel()) image = image.convertToFormat(QImage::Format_RGB32);
    data_->image = image;
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

void TJPEGImage::LoadFromBytes(const void* data, size_t size) {
  std::string bytes(static_cast<const char*>(data), size);
  data_->image = Decode(bytes, "JPG", "JPEG");
  // Same order as in Assign: after Changed clears the cache, the loaded file bytes are kept so
  // saving writes them back unchanged until the picture changes.
  Changed();
  bytes_ = std::move(bytes);
}

void TJPEGImage::LoadFromStream(TStream* stream) {
  std::string bytes = ReadAll(stream);
  LoadFromBytes(bytes.data(), bytes.size());
}

void TJPEGImage::SaveToStream(TStream* stream) {
  // Encodes only when no bytes are cached.
  Compress();
  if (!bytes_.empty()) stream->WriteBuffer(bytes_.data(), static_cast<int>(bytes_.size()));
}

void TJPEGImage::LoadFromFile(const String& fileName) {
  std::string bytes = ReadFileBytes(fileName);
  LoadFromBytes(bytes.data(), bytes.size());
}

void TJPEGImage::SaveToFile(const String& fileName) {
  Compress();
  WriteFileBytes(fileName, QByteArray(bytes_.data(), static_cast<qsizetype>(bytes_.size())));
}

void TJPEGImage::LoadFromResourceName(HINSTANCE, const String& name) {
  std::string bytes = ResourceBytes(name);
  LoadFromBytes(bytes.data(), bytes.size());
}

// Clamped to 1..100: 0 becomes 1 and 150 becomes 100.
void TJPEGImage::SetCompressionQuality(int quality) { quality_ = std::clamp(quality, 1, 100); }

void TJPEGImage::SetGrayscale(bool grayscale) {
  if (grayscale == grayscale_) return;
  grayscale_ = grayscale;
  Changed();
}

void TJPEGImage::Compress() {
  // Cached bytes are reused, so repeated saves of an unchanged picture encode once.
  if (!bytes_.empty()) return;
  const QImage& image = data_->image;
  if (image.isNull()) throw EInvalidGraphic("Cannot save an empty JPEG image");
  // Only the encoded copy is grey; the pixels kept in memory stay in colour.
  QImage source = grayscale_ ? image.convertToFormat(QImage::Format_Grayscale8) : image;
  QByteArray encoded = Encode(source, "JPG", quality_);
  bytes_.assign(encoded.constData(), static_cast<size_t>(encoded.size()));
}

void TJPEGImage::Changed() {
  // Every change of the pixels discards the encoded bytes, so the next save encodes them again.
  bytes_.clear();
  TGraphic::Changed();
}

// ---------------------------------------------------------------------------
// TPngImage

TPngImage::TPngImage() = default;
TPngImage::~TPngImage() = default;

void TPngImage::Assign(TPersistent* source) {
  if (source == nullptr) {
    data_->image = QImage();
    Changed();
    return;
  }
  if (auto* picture = dynamic_cast<TPicture*>(source)) {
    Assign(picture->GetGraphic());
    return;
  }
  if (auto* g = dynamic_cast<TGraphic*>(source)) {
    data_->image = g->Data().image;
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

void TPngImage::LoadFromStream(TStream* stream) {
  // Decodes as PNG only; data in another format throws EInvalidGraphic.
  data_->image = Decode(ReadAll(stream), "PNG", "PNG");
  Changed();
}
void TPngImage::SaveToStream(TStream* stream) {
  if (data_->image.isNull()) throw EInvalidGraphic("Cannot save an empty PNG image");
  WriteAll(stream, Encode(data_->image, "PNG", -1));
}
void TPngImage::LoadFromFile(const String& fileName) { TGraphic::LoadFromFile(fileName); }
void TPngImage::SaveToFile(const String& fileName) { TGraphic::SaveToFile(fileName); }
void TPngImage::LoadFromResourceName(HINSTANCE, const String& name) {
  data_->image = Decode(ResourceBytes(name), "JPG", "JPEG");
  Changed();
}

// ---------------------------------------------------------------------------
// TIcon

TIcon::TIcon() = default;
TIcon::~TIcon() = default;

void TIcon::Assign(TPersistent* source) {
  if (source == nullptr) {
    data_->image = QImage();
    Changed();
    return;
  }
  if (auto* g = dynamic_cast<TGraphic*>(source)) {
    data_->image = g->Data().image;
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

void TIcon::LoadFromStream(TStream* stream) {
  // Any format Qt detects is accepted, and saving writes PNG.
  data_->image = Decode(ReadAll(stream), nullptr, "Icon");
  Changed();
}

void TIcon::SaveToStream(TStream* stream) {
  if (data_->image.isNull()) throw EInvalidGraphic("Cannot save an empty icon");
  WriteAll(stream, Encode(data_->image, "PNG", -1));
}

// ---------------------------------------------------------------------------
// TPicture

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::Changed() {
  if (OnChange) OnChange(this);
}

void TPicture::Take(std::unique_ptr<TGraphic> graphic) {
  // The picture owns the graphic, and the graphic's changes are passed on as the picture's own
  // change events.
  graphic_ = std::move(graphic);
  if (graphic_) graphic_->OnChange = [this](TObject*) { Changed(); };
  Changed();
}

namespace {
// A copy keeps the JPEG or PNG type; any other graphic, icons included, becomes a bitmap.
std::unique_ptr<TGraphic> NewLike(TGraphic* g) {
  if (dynamic_cast<TJPEGImage*>(g)) return std::make_unique<TJPEGImage>();
  if (dynamic_cast<TPngImage*>(g)) return std::make_unique<TPngImage>();
  return std::make_unique<TBitmap>();
}
}  // namespace

void TPicture::Assign(TPersistent* source) {
  if (source == nullptr) {
    Take(nullptr);
    return;
  }
  if (auto* p = dynamic_cast<TPicture*>(source)) {
    SetGraphic(p->GetGraphic());
    return;
  }
  if (auto* g = dynamic_cast<TGraphic*>(source)) {
    SetGraphic(g);
    return;
  }
  TPersistent::Assign(source);
}

void TPicture::SetGraphic(TGraphic* graphic) {
  if (graphic == nullptr) {
    Take(nullptr);
    return;
  }
  // Assigning the picture's own graphic to it is a no-op, so it is never copied onto itself.
  if (graphic == graphic_.get()) return;
  std::unique_ptr<TGraphic> copy = NewLike(graphic);
  // The picture holds a copy; the caller keeps ownership of graphic.
  copy->Assign(graphic);
  Take(std::move(copy));
}

TBitmap* TPicture::GetBitmap() {
  // A picture holding a JPEG, PNG or nothing gets a new empty bitmap; the former content is not
  // converted.
  if (!dynamic_cast<TBitmap*>(graphic_.get())) Take(std::make_unique<TBitmap>());
  return static_cast<TBitmap*>(graphic_.get());
}

void TPicture::SetBitmap(TBitmap* bitmap) { GetBitmap()->Assign(bitmap); }

int TPicture::GetWidth() const { return graphic_ ? graphic_->GetWidth() : 0; }
int TPicture::GetHeight() const { return graphic_ ? graphic_->GetHeight() : 0; }

void TPicture::LoadFromFile(const String& fileName) {
  QString ext = Extension(fileName);
  std::unique_ptr<TGraphic> g;
  // The type is chosen from the extension alone; every extension not listed loads as a bitmap,
  // which detects the format itself.
  if (ext == "jpg" || ext == "jpeg" || ext == "jpe" || ext == "jfif")
    g = std::make_unique<TJPEGImage>();
  else if (ext == "png")
    g = std::make_unique<TPngImage>();
  else
    g = std::make_unique<TBitmap>();
  g->LoadFromFile(fileName);
  // The graphic is replaced only after loading succeeded, so a failed load keeps the current
  // picture.
  Take(std::move(g));
}

void TPicture::SaveToFile(const String& fileName) {
  // An empty picture writes nothing and creates no file.
  if (graphic_) graphic_->SaveToFile(fileName);
}

void TPicture::LoadFromResourceName(HINSTANCE instance, const String& name) {
  auto g = std::make_unique<TJPEGImage>();
  g->LoadFromResourceName(instance, name);
  Take(std::move(g));
}

// ---------------------------------------------------------------------------
// Canvas targets

namespace vcl_detail {

QPainter* ImageTarget::Begin() {
  QImage& image = graphic_->Data().image;
  // A null image yields no painter, so every canvas operation on an empty bitmap draws nothing.
  if (image.isNull()) return nullptr;
  return new QPainter(&image);
}
void ImageTarget::End(QPainter* painter) { delete painter; }
QImage ImageTarget::Grab(const QRect& rect) { return graphic_->Data().image.copy(rect); }
QSize ImageTarget::Size() const { return graphic_->Data().image.size(); }
QImage* ImageTarget::Pixels() { return &graphic_->Data().image; }
void ImageTarget::Drawn() { graphic_->Changed(); }

QImage PainterTarget::Grab(const QRect& rect) {
  if (!painter_ || !painter_->device()) return QImage();
  QPaintDevice* device = painter_->device();
  // Pixels can be read back only from an image or a widget device; anything else gives a null
  // image.
  if (device->devType() == QInternal::Image) return static_cast<QImage*>(device)->copy(rect);
  if (device->devType() == QInternal::Widget) return static_cast<QWidget*>(device)->grab(rect).toImage();
  return QImage();
}

QImage WidgetTarget::Grab(const QRect& rect) {
  if (!control_ || !control_->QtWidget()) return QImage();
  return control_->QtWidget()->grab(rect).toImage();
}
QSize WidgetTarget::Size() const {
  if (!control_ || !control_->QtWidget()) return QSize();
  return control_->QtWidget()->size();
}

}  // namespace vcl_detail

// ---------------------------------------------------------------------------
// TCanvas

namespace {

QPen MakePen(const TPen* pen) {
  if (pen->GetStyle() == psClear) return QPen(Qt::NoPen);
  QPen p(vcl_qt::ToQColor(pen->GetColor()));
  // A width of 0 or less draws as 1 pixel.
  p.setWidth(std::max(pen->GetWidth(), 1));
  switch (pen->GetStyle()) {
    case psDash: p.setStyle(Qt::DashLine); break;
    case psDot: p.setStyle(Qt::DotLine); break;
    case psDashDot: p.setStyle(Qt::DashDotLine); break;
    case psDashDotDot: p.setStyle(Qt::DashDotDotLine); break;
    default: p.setStyle(Qt::SolidLine); break;
  }
  // Flat ends and mitred joins keep lines inside the pixels between their end points.
  p.setCapStyle(Qt::FlatCap);
  p.setJoinStyle(Qt::MiterJoin);
  return p;
}

}  // namespace

QPen vcl_qt::ToQPen(const TPen* pen) { return MakePen(pen); }

namespace {

QBrush MakeBrush(const TBrush* brush) {
  QColor c = vcl_qt::ToQColor(brush->GetColor());
  switch (brush->GetStyle()) {
    case bsClear: return QBrush(Qt::NoBrush);
    case bsHorizontal: return QBrush(c, Qt::HorPattern);
    case bsVertical: return QBrush(c, Qt::VerPattern);
    case bsFDiagonal: return QBrush(c, Qt::FDiagPattern);
    case bsBDiagonal: return QBrush(c, Qt::BDiagPattern);
    case bsCross: return QBrush(c, Qt::CrossPattern);
    case bsDiagCross: return QBrush(c, Qt::DiagCrossPattern);
    default: return QBrush(c);
  }
}

QPolygon ToQPolygon(const TPoint* points, int lastIndex) {
  QPolygon poly;
  // lastIndex is the index of the last point, so lastIndex + 1 points are taken.
  for (int i = 0; i <= lastIndex; ++i) poly << QPoint(points[i].X, points[i].Y);
  return poly;
}

QImage Drawable(const TGraphic* graphic) {
  const QImage& image = graphic->Data().image;
  if (!graphic->GetTransparent()) return image;
  auto* bitmap = dynamic_cast<const TBitmap*>(graphic);
  if (!bitmap || image.isNull()) return image;
  // The transparent colour: the bitmap's own, or its bottom-left pixel.
  QRgb key = bitmap->GetTransparentColor() == clDefault ? image.pixel(0, image.height() - 1)
                                                        : vcl_qt::ToQColor(bitmap->GetTransparentColor()).rgb();
  QImage masked = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < masked.height(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(masked.scanLine(y));
    for (int x = 0; x < masked.width(); ++x)
      if ((line[x] & 0xFFFFFF) == (key & 0xFFFFFF)) line[x] = 0;
  }
  return masked;
}

}  // namespace

// Sets up a painter for one operation and finishes it.
class CanvasOp {
 public:
  // Sets up one drawing operation on the canvas target: pen and brush only when the operation uses
  // them, antialiasing off for exact pixels, and XOR modes only where the paint engine supports
  // raster operations, otherwise drawing normally. Without a painter, every operation skips its
  // drawing.
  CanvasOp(TCanvas* canvas, bool pen, bool brush) : canvas_(canvas) {
    target_ = canvas->Target();
    painter_ = target_ ? target_->Begin() : nullptr;
    if (!painter_) return;
    painter_->save();
    painter_->setRenderHint(QPainter::Antialiasing, false);
    painter_->setPen(pen ? MakePen(canvas->GetPen()) : QPen(Qt::NoPen));
    painter_->setBrush(brush ? MakeBrush(canvas->GetBrush()) : QBrush(Qt::NoBrush));
    if (canvas->GetPen()->GetMode() == pmXor && painter_->paintEngine() &&
        painter_->paintEngine()->hasFeature(QPaintEngine::RasterOpModes))
      painter_->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    else if (canvas->GetPen()->GetMode() == pmNotXor && painter_->paintEngine() &&
             painter_->paintEngine()->hasFeature(QPaintEngine::RasterOpModes))
      painter_->setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
  }
  // The painter state is restored before the target ends the painter; Drawn then reports the
  // change, which for a bitmap fires Changed.
  ~CanvasOp() {
    if (!painter_) return;
    painter_->restore();
    target_->End(painter_);
    target_->Drawn();
  }
  QPainter* operator->() const { return painter_; }
  explicit operator bool() const { return painter_ != nullptr; }
  QPainter* get() const { return painter_; }

 private:
  // Kept for the lifetime of the operation; the painter and target are set in the constructor.
  TCanvas* canvas_;
  vcl_detail::CanvasTarget* target_ = nullptr;
  QPainter* painter_ = nullptr;
};

TCanvas::TCanvas() : TCanvas(nullptr) {}

TCanvas::TCanvas(std::unique_ptr<vcl_detail::CanvasTarget> target)
    : target_(std::move(target)),
      font_(std::make_unique<TFont>()),
      pen_(std::make_unique<TPen>()),
      brush_(std::make_unique<TBrush>()) {
  // A canvas with a target gets its font's ppi from that target's DPI.
  if (target_) font_->SetPixelsPerInch(target_->Dpi());
}

TCanvas::~TCanvas() = default;

void TCanvas::SetTarget(std::unique_ptr<vcl_detail::CanvasTarget> target) { target_ = std::move(target); }

TColor TCanvas::GetPixels(int x, int y) const {
  QImage* image = target_ ? target_->Pixels() : nullptr;
  // Pixels are read directly when the target exposes its image. Otherwise a 1x1 piece is grabbed,
  // and a position outside the image, or a failed grab, gives TColor(-1).
  if (!image || !image->valid(x, y)) {
    if (target_ && !image) {
      QImage piece = target_->Grab(QRect(x, y, 1, 1));
      if (!piece.isNull()) return vcl_qt::FromQColor(piece.pixelColor(0, 0));
    }
    return TColor(-1);
  }
  return vcl_qt::FromQColor(image->pixelColor(x, y));
}

void TCanvas::SetPixels(int x, int y, TColor color) {
  QImage* image = target_ ? target_->Pixels() : nullptr;
  // Direct writes reach only the target's own image; other targets get a point drawn through a
  // painter.
  if (image && image->valid(x, y)) {
    image->setPixelColor(x, y, vcl_qt::ToQColor(color));
    target_->Drawn();
    return;
  }
  CanvasOp op(this, false, false);
  if (!op) return;
  op->setPen(vcl_qt::ToQColor(color));
  op->drawPoint(x, y);
}

void TCanvas::MoveTo(int x, int y) { penPos_ = TPoint(x, y); }

void TCanvas::LineTo(int x, int y) {
  {
    CanvasOp op(this, true, false);
    if (op) op->drawLine(penPos_.X, penPos_.Y, x, y);
  }
  // The pen position moves even when nothing could be drawn.
  penPos_ = TPoint(x, y);
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  CanvasOp op(this, true, true);
  if (!op) return;
  // Corners may come in any order.
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  if (pen_->GetStyle() == psClear) {
    // Without an outline the fill covers the whole rectangle, right and bottom excluded.
    op->fillRect(QRect(x1, y1, x2 - x1, y2 - y1), op->brush());
    return;
  }
  // Qt strokes a rectangle one pen width larger than its size, so the outline of
  // Rectangle(0,0,10,10) covers pixels 0 to 9, right and bottom excluded like the fill.
  op->drawRect(QRect(x1, y1, std::max(x2 - x1 - 1, 0), std::max(y2 - y1 - 1, 0)));
}

void TCanvas::FillRect(const TRect& r) {
  CanvasOp op(this, false, true);
  if (!op || brush_->GetStyle() == bsClear) return;
  op->fillRect(QRect(r.Left, r.Top, r.Width(), r.Height()), op->brush());
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  CanvasOp op(this, true, true);
  if (!op) return;
  op->setRenderHint(QPainter::Antialiasing, true);
  // The half-pixel offset puts the outline on pixel centres for antialiased drawing; the size
  // loses 1 as in Rectangle.
  op->drawEllipse(QRectF(x1 + 0.5, y1 + 0.5, std::max(x2 - x1 - 1, 0), std::max(y2 - y1 - 1, 0)));
}

void TCanvas::RoundRect(int x1, int y1, int x2, int y2, int x3, int y3) {
  CanvasOp op(this, true, true);
  if (!op) return;
  op->setRenderHint(QPainter::Antialiasing, true);
  // x3 and y3 are the corner ellipse's width and height; Qt takes radii, so they are halved.
  op->drawRoundedRect(QRectF(x1 + 0.5, y1 + 0.5, std::max(x2 - x1 - 1, 0), std::max(y2 - y1 - 1, 0)), x3 / 2.0,
                      y3 / 2.0);
}

void TCanvas::Polygon(const TPoint* points, int lastIndex) {
  CanvasOp op(this, true, true);
  // A negative lastIndex means no points and draws nothing.
  if (!op || lastIndex < 0) return;
  op->drawPolygon(ToQPolygon(points, lastIndex));
}

void TCanvas::Polyline(const TPoint* points, int lastIndex) {
  if (lastIndex < 0) return;
  {
    CanvasOp op(this, true, false);
    if (op) op->drawPolyline(ToQPolygon(points, lastIndex));
  }
  // The pen position ends at the last point.
  penPos_ = points[lastIndex];
}

namespace {
// Angle in degrees (Qt: counter-clockwise from 3 o'clock) of a point seen from the centre.
double AngleOf(const QRectF& r, int x, int y) {
  // Screen y grows downward, so dy is negated to get Qt's counter-clockwise angle.
  double dx = x - r.center().x(), dy = r.center().y() - y;
  return std::atan2(dy, dx) * 180.0 / M_PI;
}

// Start and span, in the 1/16 degrees QPainter takes, of the arc of r that runs
// counter-clockwise from the direction of (x3, y3) to that of (x4, y4).
std::pair<int, int> ArcAngles(const QRectF& r, int x3, int y3, int x4, int y4) {
  double a1 = AngleOf(r, x3, y3), a2 = AngleOf(r, x4, y4);
  double span = a2 - a1;
  // A span of zero or less wraps round, so equal directions give the whole circle. For a rectangle
  // centred at (50,50), from (100,50) to (50,0) gives start 0 and span 90 degrees, returned as 0
  // and 1440.
  if (span <= 0) span += 360;
  return {static_cast<int>(a1 * 16), static_cast<int>(span * 16)};
}
}  // namespace

void TCanvas::Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  CanvasOp op(this, true, true);
  if (!op) return;
  QRectF r(x1, y1, x2 - x1, y2 - y1);
  auto [start, span] = ArcAngles(r, x3, y3, x4, y4);
  op->setRenderHint(QPainter::Antialiasing, true);
  op->drawPie(r, start, span);
}

void TCanvas::TextOut(int x, int y, const String& text) {
  {
    CanvasOp op(this, false, false);
    if (op) {
      QFont f = vcl_qt::ToQFont(font_.get());
      QFontMetrics fm(f);
      QString t = ToQ(text);
      // Unless the brush is clear, the text's advance width and line height are first filled with
      // the brush colour.
      if (brush_->GetStyle() != bsClear)
        op->fillRect(QRect(x, y, fm.horizontalAdvance(t), fm.height()), MakeBrush(brush_.get()));
      op->setFont(f);
      op->setPen(vcl_qt::ToQColor(font_->GetColor()));
      op->setRenderHint(QPainter::TextAntialiasing, true);
      // y is the top of the text line; the baseline lies one ascent lower.
      op->drawText(QPoint(x, y + fm.ascent()), t);
    }
  }
  // The pen position moves right by the text's width even when nothing was drawn.
  penPos_ = TPoint(x + TextWidth(text), y);
}

int TCanvas::TextWidth(const String& text) { return TextExtent(text).cx; }
int TCanvas::TextHeight(const String& text) { return TextExtent(text).cy; }

TSize TCanvas::TextExtent(const String& text) {
  QFontMetrics fm(vcl_qt::ToQFont(font_.get()));
  return TSize(fm.horizontalAdvance(ToQ(text)), fm.height());
}

void TCanvas::Draw(int x, int y, TGraphic* graphic) {
  if (!graphic || graphic->GetEmpty()) return;
  CanvasOp op(this, false, false);
  if (!op) return;
  // A transparent bitmap is drawn with its key colour masked out.
  op->drawImage(QPoint(x, y), Drawable(graphic));
}

void TCanvas::StretchDraw(const TRect& r, TGraphic* graphic) {
  if (!graphic || graphic->GetEmpty()) return;
  CanvasOp op(this, false, false);
  if (!op) return;
  // Smooth scaling when the rectangle's size differs from the graphic's.
  op->setRenderHint(QPainter::SmoothPixmapTransform, true);
  op->drawImage(QRect(r.Left, r.Top, r.Width(), r.Height()), Drawable(graphic));
}

void TCanvas::CopyRect(const TRect& dest, TCanvas* source, const TRect& sourceRect) {
  if (!source || !source->Target()) return;
  // The source piece is grabbed before this canvas starts painting, and then scaled into dest.
  QImage piece =
      source->Target()->Grab(QRect(sourceRect.Left, sourceRect.Top, sourceRect.Width(), sourceRect.Height()));
  if (piece.isNull()) return;
  CanvasOp op(this, false, false);
  if (!op) return;
  op->setRenderHint(QPainter::SmoothPixmapTransform, true);
  op->drawImage(QRect(dest.Left, dest.Top, dest.Width(), dest.Height()), piece);
}
