// Pictures of controls.
#include <vcl/Screenshot.h>

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "Internal.h"

namespace {
// Grabs the widget with its visible children and converts it to 32-bit RGB. A missing control or
// widget gives a null QImage, which SaveControlImage turns into false.
QImage Render(TControl* control) {
  if (!control || !control->QtWidget()) return QImage();
  vcl_qt::EnsureApplication();
  // Let pending layout and geometry changes happen first.
  QCoreApplication::processEvents();
  QWidget* w = control->QtWidget();
  w->ensurePolished();
  return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}
}  // namespace

void CaptureControl(TControl* control, TBitmap* bitmap) {
  if (!bitmap) return;
  vcl_qt::SetImage(bitmap, Render(control));
}

bool SaveControlImage(TControl* control, const String& pngPath) {
  QImage image = Render(control);
  if (image.isNull()) return false;
  // The image is written as PNG through Qt's image writer, and false comes back when that write
  // fails.
  return image.save(vcl_detail::ToQ(pngPath), "PNG");
}
