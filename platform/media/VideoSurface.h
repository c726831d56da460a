// The video renderer's picture as Qt sees it; for the other platform layers and
// tests only (the program's own code never includes this header).
#pragma once

#include <vector>

#include <QImage>
#include <QSize>

#include <media/DShow.h>

class QPainter;

namespace media {

// Draws what the renderer shows into a window of the given size: the border
// colour over the whole window, then the picture's source rectangle scaled into
// the destination rectangle (letterboxed when that mode is set). Returns false
// for a filter that is not the video renderer.
bool PaintVideo(IBaseFilter* renderer, QPainter& painter, QSize window);
// The same into a new image of the given size.
bool RenderVideoSnapshot(IBaseFilter* renderer, QSize window, QImage* image);
// The frame on show, as the renderer holds it (RGB32, top row first); null when none.
QImage CurrentVideoFrame(IBaseFilter* renderer);
// Number of frames presented so far.
long PresentedFrames(IBaseFilter* renderer);
// One frame presented: its start time on the stream (from the last start or
// seek), and whether it was shown while paused (the picture a pause waits for)
// rather than on the running clock.
struct Presentation {
  REFERENCE_TIME time = 0;
  bool paused = false;
};
// The frames presented so far, oldest first; the last 4096.
std::vector<Presentation> Presentations(IBaseFilter* renderer);

}  // namespace media
