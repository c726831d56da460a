// Pictures of what a person would see of a control or form (with every child),
// also on the offscreen platform: for tests, scripts and demos.
#pragma once

#include <rtl/System.h>
#include <vcl/Controls.h>
#include <vcl/Graphics.h>

// Renders the control into bitmap (the bitmap takes its size).
void CaptureControl(TControl* control, TBitmap* bitmap);
// Renders the control and writes it as a PNG file; false when it cannot.
bool SaveControlImage(TControl* control, const String& pngPath);
