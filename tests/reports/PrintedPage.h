// A printed PDF page as a picture a test can look at: pdftoppm at 100 dpi (the
// printer's 600 dpi device pixels, six to a page pixel, its printable area 150
// device pixels in from the paper's edge), and where a pixel of the page
// picture that was stretched into rect lands on it.
#pragma once

#include <QImage>
#include <QPoint>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <vcl/Printers.h>
#include <vcl/TestHook.h>
#include <vcl/Types.h>

struct PrintedPage {
  QImage image;
  TRect rect;  // where the page picture was stretched to, in device pixels
  int pictureWidth = 1, pictureHeight = 1;

  // The page pixel that shows picture pixel (x, y).
  QPoint At(int x, int y) const {
    return QPoint((150 + rect.Left + x * (rect.Right - rect.Left) / pictureWidth) / 6,
                  (150 + rect.Top + y * (rect.Bottom - rect.Top) / pictureHeight) / 6);
  }
  // Any ink within two page pixels: lines of one picture pixel print thinner
  // than a page pixel.
  bool DarkNear(QPoint p) const {
    for (int dx = -2; dx <= 2; ++dx)
      for (int dy = -2; dy <= 2; ++dy)
        if (qGray(image.pixel(p.x() + dx, p.y() + dy)) < 245) return true;
    return false;
  }
  // The top edge of the picture on the page, in page pixels.
  int PictureTop() const { return (150 + rect.Top) / 6; }
};

// Renders the first page of pdf into pngBase + ".png" and loads it; an empty
// image when that fails.
inline QImage RenderPdfPage(const std::string& pdf, const std::string& pngBase) {
  const std::string command = "pdftoppm -r 100 -png -singlefile '" + pdf + "' '" + pngBase + "'";
  if (std::system(command.c_str()) != 0) return QImage();
  return QImage(QString::fromStdString(pngBase + ".png"));
}

// Runs print with the printer writing to pdf and the print dialog answered
// (accepted or cancelled); CORVALEN_KEEP_PRINT keeps a copy of what was written.
inline void PrintToPdf(const std::string& pdf, vcl_test::DialogHook& hook, const std::function<void()>& print,
                       bool accept = true) {
  Printer()->OutputFileName = UnicodeString(pdf.c_str());
  hook.AnswerPrint(accept);
  print();
  Printer()->OutputFileName = u"";
  const char* keep = std::getenv("CORVALEN_KEEP_PRINT");
  if (keep && std::filesystem::exists(pdf))
    std::filesystem::copy_file(pdf, keep, std::filesystem::copy_options::overwrite_existing);
}
