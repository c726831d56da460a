// Pictures, canvases, fonts, picture resources and the printer.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QImage>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <rtl/Classes.h>
#include <vcl/ExtCtrls.h>
#include <vcl/Forms.h>
#include <vcl/Graphics.h>
#include <vcl/Printers.h>
#include <vcl/QtBridge.h>

#include "support/TestSupport.h"

namespace {

// The quantisation tables of a JPEG file: every value of every DQT segment.
std::vector<int> QuantValues(const std::string& jpeg) {
  // Reads length-prefixed segments after the first marker pair: each segment is 0xFF, a marker
  // byte and a two-byte big-endian length that counts itself; it stops at a byte other than 0xFF
  // or at the start of scan.
  std::vector<int> values;
  // Starts at 2 to skip the start-of-image marker, which has no length.
  size_t i = 2;
  while (i + 4 <= jpeg.size()) {
    if (static_cast<uint8_t>(jpeg[i]) != 0xFF) break;
    uint8_t marker = static_cast<uint8_t>(jpeg[i + 1]);
    // The next segment starts 2 + length bytes on; for example, one 8-bit table has length 67: 2
    // length bytes, 1 table-info byte and 64 values.
    size_t length = (static_cast<uint8_t>(jpeg[i + 2]) << 8) | static_cast<uint8_t>(jpeg[i + 3]);
    if (marker == 0xDB) {
      size_t p = i + 4, end = i + 2 + length;
      while (p < end) {
        // A nonzero high nibble in the table's first byte means 16-bit entries, read high byte
        // first.
        bool wide = (static_cast<uint8_t>(jpeg[p]) >> 4) != 0;
        ++p;
        // p < end stops reading at the segment's end if a table is cut short.
        for (int k = 0; k < 64 && p < end; ++k) {
          values.push_back(wide ? (static_cast<uint8_t>(jpeg[p]) << 8) | static_cast<uint8_t>(jpeg[p + 1])
                                : static_cast<uint8_t>(jpeg[p]));
          p += wide ? 2 : 1;
        }
      }
    }
    // Entropy-coded data follows the start of scan, with no length-prefixed segments to walk.
    if (marker == 0xDA) break;
    i += 2 + length;
  }
  return values;
}

// Returns a new bitmap that the caller owns: blue (30, 60, 200) with a yellow top-left quarter; at
// 64x48 the yellow covers 0 to 32 across and 0 to 24 down, so 40, 40 is blue and 5, 5 is yellow.
TBitmap* Pattern(int w, int h) {
  auto* bmp = new TBitmap;
  bmp->SetSize(w, h);
  bmp->PixelFormat = pf24bit;
  bmp->Canvas->Brush->Color = TColor(RGB(30, 60, 200));
  bmp->Canvas->FillRect(Rect(0, 0, w, h));
  bmp->Canvas->Brush->Color = clYellow;
  bmp->Canvas->FillRect(Rect(0, 0, w / 2, h / 2));
  return bmp;
}

TEST(Graphics, JpegAtQualityHundredSavesAndLoadsBack) {
  testsupport::TempDir dir;
  std::unique_ptr<TBitmap> bmp(Pattern(64, 48));
  TJPEGImage jpeg;
  jpeg.Assign(bmp.get());
  jpeg.CompressionQuality = 100;
  std::string path = dir.file("still.jpg");
  jpeg.SaveToFile(String(path));
  std::string bytes = testsupport::ReadFileBytes(path);
  ASSERT_GT(bytes.size(), 4u);
  EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0xFF);
  EXPECT_EQ(static_cast<uint8_t>(bytes[1]), 0xD8);
  std::vector<int> quant = QuantValues(bytes);
  ASSERT_FALSE(quant.empty());
  for (int q : quant) ASSERT_EQ(q, 1);  // quality 100: every step is 1

  TJPEGImage back;
  back.LoadFromFile(String(path));
  EXPECT_EQ(back.Width, 64);
  EXPECT_EQ(back.Height, 48);
  TBitmap decoded;
  decoded.Assign(&back);
  TColor c = decoded.Canvas->Pixels[40][40];
  // A margin of 6 allows for JPEG loss in the decoded colour.
  EXPECT_NEAR(GetBValue(static_cast<uint32_t>(c)), 200, 6);
  TColor y = decoded.Canvas->Pixels[5][5];
  EXPECT_NEAR(GetRValue(static_cast<uint32_t>(y)), 255, 6);

  // Saved bytes of a loaded picture are its own until it changes.
  TMemoryStream stream;
  back.SaveToStream(&stream);
  // Same size as the file, so saving a loaded picture that has not changed writes its loaded bytes
  // back.
  EXPECT_EQ(stream.Size(), static_cast<long long>(bytes.size()));
  // Saving an empty picture throws EInvalidGraphic; loading a missing file throws EFOpenError.
  EXPECT_THROW(TJPEGImage().SaveToFile(String(dir.file("empty.jpg"))), EInvalidGraphic);
  EXPECT_THROW(back.LoadFromFile(String(dir.file("missing.jpg"))), EFOpenError);
}

// A still picture is written whole under any name a folder takes (255 bytes
// here), and never onto a pipe, socket or device of the chosen name: that save
// fails at once and the entry stays.
TEST(Graphics, PicturesAreWrittenWholeAndNeverOntoAPipeOrDevice) {
  testsupport::TempDir dir;
  std::unique_ptr<TBitmap> bmp(Pattern(64, 48));
  TJPEGImage jpeg;
  jpeg.Assign(bmp.get());
  // 251 letters plus ".jpg" makes a 255-byte file name.
  const std::string longName = dir.file(std::string(251, 's') + ".jpg");
  {
    testsupport::HangGuard guard("saving a picture of a 255-byte name");
    jpeg.SaveToFile(String(longName));
    // The second save writes over the file the first one made.
    jpeg.SaveToFile(String(longName));
  }
  TJPEGImage back;
  back.LoadFromFile(String(longName));
  EXPECT_EQ(back.Width, 64);
  const std::string path = dir.file("still.jpg");
  // The callback runs once for each special entry made at path; both savers must throw
  // EFCreateError there, and the entry must stay a non-regular file.
  testsupport::ForEachSpecialEntry(path, "saving a picture over a", [&](testsupport::SpecialEntry) {
    EXPECT_THROW(jpeg.SaveToFile(String(path)), EFCreateError);
    EXPECT_THROW(bmp->SaveToFile(String(path)), EFCreateError);
    EXPECT_FALSE(std::filesystem::is_regular_file(path));
  });
  std::size_t files = 0;
  // Only the long-named picture is a regular file in the folder, so neither the saves nor the
  // failed ones leave extra files.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1u) << "no temporary file stays";
}

TEST(Graphics, PngAndBmpLoad) {
  testsupport::TempDir dir;
  QImage image(20, 10, QImage::Format_ARGB32);
  image.fill(QColor(10, 200, 30));
  // A single red pixel in the far corner, 19, 9, shows whether orientation and edge pixels survive
  // loading.
  image.setPixelColor(19, 9, QColor(255, 0, 0));
  std::string pngPath = dir.file("map.png");
  ASSERT_TRUE(image.save(QString::fromStdString(pngPath), "PNG"));

  TPngImage png;
  png.LoadFromFile(String(pngPath));
  EXPECT_EQ(png.Width, 20);
  EXPECT_EQ(png.Height, 10);
  TMemoryStream stream;
  stream.LoadFromFile(String(pngPath));
  stream.Position();
  // Rewinds to the start so the PNG is read from its first byte.
  stream.SetPosition(0);
  TPngImage fromStream;
  fromStream.LoadFromStream(&stream);
  TBitmap bmp;
  bmp.Assign(&fromStream);
  EXPECT_EQ(bmp.Canvas->Pixels[19][9], clRed);
  EXPECT_EQ(bmp.Canvas->Pixels[0][0], TColor(RGB(10, 200, 30)));

  std::string bmpPath = dir.file("copy.bmp");
  bmp.SaveToFile(String(bmpPath));
  EXPECT_EQ(testsupport::ReadFileBytes(bmpPath).substr(0, 2), "BM");
  TPicture picture;
  picture.LoadFromFile(String(bmpPath));
  // Loading a .bmp file gives the picture a TBitmap graphic.
  ASSERT_NE(dynamic_cast<TBitmap*>(picture.Graphic()), nullptr);
  EXPECT_EQ(picture.Bitmap->Canvas->Pixels[19][9], clRed);

  // A JPEG picture's bitmap is a new empty bitmap, as the class library has it.
  TPicture jpeg;
  jpeg.LoadFromResourceName(HInstance, "BTN_A_1");
  EXPECT_GT(jpeg.Width, 0);
  EXPECT_EQ(jpeg.Bitmap->Width, 0);

  std::string junk = dir.file("junk.png");
  testsupport::WriteFileBytes(junk, "not a picture");
  // A file whose contents are not a picture throws EInvalidGraphic.
  EXPECT_THROW(png.LoadFromFile(String(junk)), EInvalidGraphic);

  // A pipe, socket or device of a picture's name fails at once.
  const std::string entry = dir.file("entry.png");
  testsupport::ForEachSpecialEntry(entry, "loading a picture that is a", [&](testsupport::SpecialEntry) {
    EXPECT_THROW(png.LoadFromFile(String(entry)), EFOpenError);
    // For TPicture the check accepts any Exception.
    EXPECT_THROW(picture.LoadFromFile(String(entry)), Exception);
  });
}

TEST(Graphics, EveryPictureResourceLoadsAtItsSize) {
  struct Expect {
    std::string name;
    int width, height;
  };
  std::vector<Expect> expected = {
      {"BTN_A_1", 72, 28},     {"BTN_A_2", 112, 28},   {"BTN_A_3", 70, 28},       {"BTN_A_4", 70, 28},
      {"BTN_A_5", 84, 28},     {"BTN_A_6", 98, 28},    {"BTN_A_7", 85, 28},       {"BTN_A_8", 55, 28},
      {"BTN_A_9", 53, 28},     {"BTN_A_10", 53, 28},   {"BTN_A_11", 55, 28},      {"BTN_A_12", 52, 28},
      {"GF_BTN_A_1", 35, 20},  {"GF_BTN_A_2", 51, 20}, {"GF_BTN_A_3", 34, 20},    {"GF_BTN_A_4", 21, 28},
      {"GF_BTN_A_5", 21, 37},  {"GF_BTN_A_6", 20, 28}, {"JPG_BASE0", 1440, 1030}, {"JPG_BASE1", 1200, 858},
      {"JPG_BASE2", 900, 644},
  };
  for (const Expect& e : expected) {
    for (const char* look : {"A", "B"}) {
      std::string name = e.name;
      // Names containing "BTN_A_" are loaded in both looks by replacing those six characters, for
      // example "GF_BTN_A_3" becomes "GF_BTN_B_3"; the base pictures are loaded once, under look
      // A.
      if (name.find("BTN_A_") != std::string::npos)
        name.replace(name.find("BTN_A_"), 6, std::string("BTN_") + look + "_");
      else if (look[0] == 'B')
        continue;
      SCOPED_TRACE(name);
      TJPEGImage jpeg;
      jpeg.LoadFromResourceName(HInstance, String(name));
      EXPECT_EQ(jpeg.Width, e.width);
      EXPECT_EQ(jpeg.Height, e.height);
    }
  }
  // Released and pressed looks differ.
  TJPEGImage a, b;
  a.LoadFromResourceName(HInstance, "BTN_A_2");
  b.LoadFromResourceName(HInstance, "BTN_B_2");
  // The two looks are compared as images, so they must differ in content, not only in name.
  EXPECT_NE(vcl_qt::Image(&a), vcl_qt::Image(&b));
  TJPEGImage none;
  // Asking for one past the last of the twelve buttons throws EResNotFound.
  EXPECT_THROW(none.LoadFromResourceName(HInstance, "BTN_A_13"), EResNotFound);
}

TEST(Graphics, CanvasCoversTheRectanglesTheClassLibraryDoes) {
  TBitmap bmp(20, 20);
  EXPECT_EQ(bmp.Canvas->Pixels[0][0], clWhite);  // a new bitmap is white
  bmp.Canvas->Brush->Color = clBlack;
  // FillRect leaves out the right and bottom edges: 2 to 5 is filled and 6 is not.
  bmp.Canvas->FillRect(Rect(2, 2, 6, 6));
  EXPECT_EQ(bmp.Canvas->Pixels[5][5], clBlack);
  EXPECT_EQ(bmp.Canvas->Pixels[6][6], clWhite);
  bmp.Canvas->Pen->Color = clRed;
  bmp.Canvas->Brush->Style = bsClear;
  // With a clear brush only the outline is drawn, from 10 to 14; 15 is outside it and 12 inside
  // stays white.
  bmp.Canvas->Rectangle(10, 10, 15, 15);
  EXPECT_EQ(bmp.Canvas->Pixels[10][10], clRed);
  EXPECT_EQ(bmp.Canvas->Pixels[14][14], clRed);
  EXPECT_EQ(bmp.Canvas->Pixels[15][15], clWhite);
  EXPECT_EQ(bmp.Canvas->Pixels[12][12], clWhite);
  bmp.Canvas->MoveTo(0, 19);
  // The line covers pixel 9, 19, and the pen ends at the target point.
  bmp.Canvas->LineTo(19, 19);
  EXPECT_EQ(bmp.Canvas->Pixels[9][19], clRed);
  EXPECT_EQ(bmp.Canvas->PenPos(), Point(19, 19));

  bmp.Canvas->Font->Name = u"ＭＳ ゴシック";
  bmp.Canvas->Font->Height = -16;
  // Three full-width characters of 16 pixels each: 48.
  EXPECT_EQ(bmp.Canvas->TextWidth(u"静止画"), 48);
  EXPECT_GE(bmp.Canvas->TextHeight(u"静"), 16);
  bmp.Canvas->Font->Size = 12;
  // 12 points gives Height −16, matching 96 pixels per inch: 12 × 96 / 72 = 16, negative for
  // character height.
  EXPECT_EQ(bmp.Canvas->Font->Height, -16);
}

// Pies run counter-clockwise from the first radial to the second; polygons fill,
// polylines move the pen.
TEST(Graphics, PiesPolygonsAndPolylinesCoverTheirShapes) {
  auto pie = [](int x3, int y3, int x4, int y4) {
    auto bmp = std::make_unique<TBitmap>(40, 40);
    bmp->Canvas->Brush->Color = clBlack;
    bmp->Canvas->Pie(0, 0, 40, 40, x3, y3, x4, y4);
    return bmp;
  };
  auto quarter = pie(40, 20, 20, 0);  // 3 o'clock to 12: the upper right quarter
  EXPECT_EQ(quarter->Canvas->Pixels[30][10], clBlack);
  EXPECT_EQ(quarter->Canvas->Pixels[10][10], clWhite);
  EXPECT_EQ(quarter->Canvas->Pixels[10][30], clWhite);
  auto rest = pie(20, 0, 40, 20);  // 12 o'clock round to 3: all but that quarter
  EXPECT_EQ(rest->Canvas->Pixels[30][10], clWhite);
  EXPECT_EQ(rest->Canvas->Pixels[10][10], clBlack);
  EXPECT_EQ(rest->Canvas->Pixels[10][30], clBlack);

  TBitmap bmp(40, 40);
  bmp.Canvas->Brush->Color = clBlack;
  const TPoint triangle[] = {Point(0, 0), Point(39, 0), Point(0, 39)};
  // The 2 passed with a three-point array is the index of the last point, not a point count, so
  // the whole triangle is filled.
  bmp.Canvas->Polygon(triangle, 2);
  // 5, 5 lies inside the triangle, below the diagonal where x + y = 39; 35, 35 lies past it.
  EXPECT_EQ(bmp.Canvas->Pixels[5][5], clBlack);
  EXPECT_EQ(bmp.Canvas->Pixels[35][35], clWhite);
  bmp.Canvas->Pen->Color = clRed;
  const TPoint line[] = {Point(0, 30), Point(39, 30), Point(39, 39)};
  // The polyline draws with the pen colour and leaves the pen at its last point, 39, 39.
  bmp.Canvas->Polyline(line, 2);
  EXPECT_EQ(bmp.Canvas->Pixels[20][30], clRed);
  EXPECT_EQ(bmp.Canvas->Pixels[20][35], clWhite);
  EXPECT_EQ(bmp.Canvas->PenPos(), Point(39, 39));
}

TEST(Graphics, JapaneseFontNamesUseTheInstalledFonts) {
  vcl_qt::EnsureApplication();
  TFont f;
  f.Name = u"ＭＳ Ｐゴシック";
  // QFontInfo reports the family actually resolved, so each check shows which installed family the
  // requested name was mapped to.
  EXPECT_EQ(QFontInfo(vcl_qt::ToQFont(&f)).family(), QString("IPAPGothic"));
  f.Name = "MS UI Gothic";
  EXPECT_EQ(QFontInfo(vcl_qt::ToQFont(&f)).family(), QString("IPAPGothic"));
  f.Name = u"ＭＳ ゴシック";
  EXPECT_EQ(QFontInfo(vcl_qt::ToQFont(&f)).family(), QString("IPAGothic"));
  f.Name = "Meiryo UI";
  EXPECT_EQ(QFontInfo(vcl_qt::ToQFont(&f)).family(), QString("IPAPGothic"));
}

TEST(Graphics, CopyRectTakesWhatAControlShows) {
  auto* form = new TForm(nullptr);
  form->BorderStyle = bsNone;
  form->SetBounds(0, 0, 200, 100);
  auto* panel = new TPanel(form);
  panel->Parent = form;
  panel->SetBounds(10, 10, 80, 60);
  panel->BevelOuter = bvNone;
  panel->Color = clLime;
  form->Show();
  TControlCanvas source;
  source.Control = panel;
  TBitmap copy(40, 30);
  copy.PixelFormat = pf24bit;
  // Copies the panel's whole 80x60 area into 40x30, halving it; the centre pixel 20, 15 shows the
  // lime panel.
  copy.Canvas->CopyRect(Rect(0, 0, 40, 30), &source, Rect(0, 0, 80, 60));
  EXPECT_EQ(copy.Canvas->Pixels[20][15], clLime);
  delete form;
}

TEST(Graphics, PrinterWritesAPdfWhenAskedTo) {
  testsupport::TempDir dir;
  // With this variable naming sheet.pdf, the printer's document is written to that file, as
  // LastOutputFile confirms below.
  testsupport::ScopedEnv pdf("CORVALEN_PRINT_PDF", dir.file("sheet.pdf"));
  TPrinter* printer = Printer();
  printer->Title = "KYT";
  EXPECT_GT(printer->PageHeight, printer->PageWidth);  // portrait
  printer->BeginDoc();
  EXPECT_TRUE(printer->Printing);
  printer->Canvas->Font->Name = u"ＭＳ ゴシック";
  printer->Canvas->Font->Size = 12;
  // 12 points at 600 dots per inch: 12 × 600 / 72 = 100, negative for character height.
  EXPECT_EQ(printer->Canvas->Font->Height, -100);  // 12 pt at 600 dpi
  printer->Canvas->TextOut(200, 200, u"危険予知トレーニング");
  printer->Canvas->Rectangle(100, 100, printer->PageWidth - 100, 1000);
  // Starts a second page, which is what "/Count 2" in the PDF checks.
  printer->NewPage();
  printer->Canvas->TextOut(200, 200, "2");
  printer->EndDoc();
  EXPECT_FALSE(printer->Printing);
  EXPECT_EQ(printer->LastOutputFile(), String(dir.file("sheet.pdf")));
  std::string bytes = testsupport::ReadFileBytes(dir.file("sheet.pdf"));
  EXPECT_EQ(bytes.substr(0, 4), "%PDF");
  EXPECT_NE(bytes.find("/Count 2"), std::string::npos);
  // EndDoc with no document open throws EPrinter.
  EXPECT_THROW(printer->EndDoc(), EPrinter);
}

}  // namespace
