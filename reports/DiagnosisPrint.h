// Where the diagnosis print-out puts the window's picture on the page.
//
// The picture (W x H) is printed at three times its size when that fits the
// printable area; otherwise the page fit with the scale 1.2: on a page lower
// than its width / 1.2 the width becomes the page height x 1.2, else the height
// becomes the page width / 1.2, the other side following the picture's
// proportions (integer division). The result is centred across the page (offset
// o, never negative) and drawn into (o + 1, 201) - (o + w - 1, h + 199).
#pragma once

#include <vcl/Types.h>

TRect DiagnosisPrintRect(int pictureWidth, int pictureHeight, int pageWidth, int pageHeight);
