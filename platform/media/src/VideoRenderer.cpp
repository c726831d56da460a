// "Video Mixing Renderer 9": takes RGB32 frames and keeps the one on show. In
// windowless mode it draws into its clipping window (a panel of the forms
// layer) with source and destination rectangles; in windowed mode the owner
// window and window position of IVideoWindow play those parts.
#include <cstring>
#include <deque>
#include <memory>

#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <vcl/Controls.h>

#include <media/VideoSurface.h>

#include "Internal.h"

#include <vcl/QtBridge.h>

namespace media::detail {

namespace {

// The renderer answers this id with its own object, not an interface pointer, so that AsRenderer
// can reach the C++ class from an IBaseFilter.
constexpr IID IID_VideoRendererSelf = MakeGuid("6A1F3C2E-52B0-4D0B-9E3A-7C41D2B9A0F1");
// Presented drops the oldest entry once the history grows past this, so at most 4096 presentations
// stay.
constexpr size_t kPresentationsKept = 4096;

// Edge form with right and bottom exclusive; in Picture an empty rectangle stands for the whole
// picture or the whole window.
struct Rect4 {
  long left = 0, top = 0, right = 0, bottom = 0;
  // Inverted rectangles count as empty too: {10, 0, 5, 5} is empty because right 5 <= left 10.
  bool Empty() const { return right <= left || bottom <= top; }
  // Stricter than Empty: only all four edges at zero. SetVideoPosition accepts this as a source
  // that means the default.
  bool Zero() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  bool operator==(const Rect4&) const = default;
};

// What painting needs; shared with the paint hook so that it may outlive the renderer.
struct Picture {
  // Guards every field below; the streaming thread (DoRenderSample) and the main thread (paint
  // hook, queued repaints) both take it.
  std::mutex m;
  QImage frame;  // RGB32, top row first
  long presented = 0;
  std::deque<Presentation> presentations;  // the last frames presented
  Rect4 source;                            // empty: the whole picture
  Rect4 dest;                              // empty: the whole window
  // None stretches the source over the destination; LetterBox keeps the source's proportions and
  // Paint centres it.
  DWORD aspectMode = VMR9ARMode_None;
  // Red in the low byte; SetBorderColor keeps only the low 24 bits.
  COLORREF border = 0;
  bool visible = true;
  // Counts the changes of what the window shows (frames, rectangles, modes).
  long version = 0;
  // The version and window size of the window's last paint.
  long paintedVersion = -1;
  // RequestRepaint's stale check skips the repaint only when both this and paintedVersion still
  // match.
  QSize paintedSize;
  // The frame scaled as last drawn: the visible part of the destination, with
  // what it was made from.
  QImage scaled;
  // In window coordinates; its size is the size of scaled.
  QRect scaledAt;
  QRectF scaledSource, scaledDest;
  // Starts at -1 while presented starts at 0, so the first ScaledFrame always draws.
  long scaledFrame = -1;
  COLORREF scaledBorder = 0;
  // Lives on the main thread; repaint requests from streaming threads go through it.
  QObject* notifier = nullptr;
  // Used on the main thread only.
  QPointer<QWidget> widget;
  // A repaint request is on its way to the main thread.
  bool repaintQueued = false;
};

// COLORREF holds red, green and blue in its three low bytes, in that order: 0x0000FF gives pure
// red.
QColor BorderColor(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The visible part of the destination with the frame scaled into it, made
// again only when the frame, the rectangles or the window changed.
const QImage& ScaledFrame(Picture& pic, const QRectF& src, const QRectF& dst, const QRect& at) {
  // Cache hit only when the frame count, the visible area, both rectangles and the border all
  // match. Every new frame raises presented, even when its bytes went into the same buffer, so
  // each frame redraws once.
  if (pic.scaledFrame == pic.presented && pic.scaledAt == at && pic.scaledSource == src && pic.scaledDest == dst &&
      pic.scaledBorder == pic.border && !pic.scaled.isNull())
    return pic.scaled;
  // The image is reallocated only when the visible area changes size; otherwise its buffer is
  // reused.
  if (pic.scaled.size() != at.size()) pic.scaled = QImage(at.size(), QImage::Format_RGB32);
  // The fill covers the pixels of the aligned rectangle that dst's fractional edges do not reach.
  pic.scaled.fill(BorderColor(pic.border));
  QPainter q(&pic.scaled);
  // Shifts window coordinates into the image: with at at (100, 50), window point (100, 50) lands
  // on pixel (0, 0).
  q.translate(-at.topLeft());
  q.setRenderHint(QPainter::SmoothPixmapTransform, true);
  q.drawImage(dst, pic.frame, src);
  // Ends painting before the image is returned for the caller's drawImage.
  q.end();
  pic.scaledFrame = pic.presented;
  pic.scaledAt = at;
  pic.scaledSource = src;
  pic.scaledDest = dst;
  pic.scaledBorder = pic.border;
  return pic.scaled;
}

// onScreen: the window's own paint (not a snapshot), which the picture notes
// as shown.
void Paint(Picture& pic, QPainter& p, QSize window, bool onScreen) {
  // The lock is held through the whole paint, ScaledFrame included, so DoRenderSample cannot
  // rewrite the frame mid-draw.
  std::lock_guard<std::mutex> lk(pic.m);
  // Only the window's own paint records what is shown. Snapshots pass false, so they never make a
  // stale window look current to RequestRepaint.
  if (onScreen) {
    pic.paintedVersion = pic.version;
    pic.paintedSize = window;
  }
  const QRect area(QPoint(0, 0), window);
  // The window is filled first, so each early return below leaves a plain border-coloured window.
  p.fillRect(area, BorderColor(pic.border));
  if (pic.frame.isNull() || !pic.visible) return;
  QRectF src(0, 0, pic.frame.width(), pic.frame.height());
  // The source is clipped to the frame: {0, 0, 800, 600} on a 640x480 frame becomes 640x480. A
  // source wholly outside the frame shows only border.
  if (!pic.source.Empty()) {
    QRectF s(pic.source.left, pic.source.top, pic.source.right - pic.source.left, pic.source.bottom - pic.source.top);
    src = s.intersected(src);
    if (src.isEmpty()) return;
  }
  QRectF dst(0, 0, window.width(), window.height());
  if (!pic.dest.Empty())
    dst = QRectF(pic.dest.left, pic.dest.top, pic.dest.right - pic.dest.left, pic.dest.bottom - pic.dest.top);
  // Letterbox: a 640x480 source in a 1280x540 destination gives scale min(2, 1.125) = 1.125, so
  // 720x540 drawn 280 pixels from the left.
  if (pic.aspectMode == VMR9ARMode_LetterBox) {
    double scale = std::min(dst.width() / src.width(), dst.height() / src.height());
    double w = src.width() * scale, h = src.height() * scale;
    dst = QRectF(dst.left() + (dst.width() - w) / 2, dst.top() + (dst.height() - h) / 2, w, h);
  }
  // toAlignedRect rounds outward to whole pixels and & clips to the window; a destination wholly
  // outside the window leaves this empty.
  const QRect at = dst.toAlignedRect() & area;
  if (at.isEmpty()) return;
  p.drawImage(at.topLeft(), ScaledFrame(pic, src, dst, at));
}

// Asks the window to paint again: always, or (onlyStale) only when what it
// shows is older than the picture. Requests pending on the main thread are
// made once.
void RequestRepaint(const std::shared_ptr<Picture>& pic, bool onlyStale = false) {
  std::lock_guard<std::mutex> lk(pic->m);
  // No notifier means no window is attached, so there is nothing to repaint.
  if (!pic->notifier) return;
  // Only full requests are merged through repaintQueued. Stale-only requests are always posted,
  // because the queued call decides for itself whether to paint.
  if (!onlyStale) {
    if (pic->repaintQueued) return;
    pic->repaintQueued = true;
  }
  // Weak, so a call that runs after the picture is gone does nothing.
  std::weak_ptr<Picture> weak = pic;
  // The notifier is the context, so the call runs on the notifier's thread (the main thread, see
  // Attach); Qt drops it if the notifier is deleted first.
  QMetaObject::invokeMethod(
      pic->notifier,
      [weak, onlyStale] {
        auto p = weak.lock();
        if (!p) return;
        QWidget* widget = nullptr;
        {
          std::lock_guard<std::mutex> lk(p->m);
          // The flag is cleared before the widget is read, so a request made after this point
          // queues a new call.
          if (!onlyStale) p->repaintQueued = false;
          widget = p->widget;
          // The window's last paint saw this version at this size, so it is up to date.
          if (widget && onlyStale && p->paintedVersion == p->version && p->paintedSize == widget->size()) return;
        }
        // Outside the lock: the paint that update schedules takes the same mutex again in Paint.
        if (widget) widget->update();
      },
      Qt::QueuedConnection);
}

// Changes a part of the picture under its lock; a change the window shows is
// counted and repainted.
template <class T>
bool Change(const std::shared_ptr<Picture>& pic, T Picture::*member, const T& value) {
  {
    std::lock_guard<std::mutex> lk(pic->m);
    // An equal value changes nothing: no version step, no repaint, and false is returned.
    if ((*pic).*member == value) return false;
    (*pic).*member = value;
    ++pic->version;
  }
  // After the lock is released, because RequestRepaint takes the same mutex.
  RequestRepaint(pic);
  return true;
}

// A renderer filter with four control interfaces over one shared Picture. DoRenderSample writes
// frames on the streaming thread; the setters change the picture through Change; Attach hooks a
// forms-layer control's Qt widget to Paint.
class VideoRenderer final : public BaseRenderer,
                            public IVMRFilterConfig9,
                            public IVMRWindowlessControl9,
                            public IBasicVideo,
                            public IVideoWindow {
 public:
  VideoRenderer() : BaseRenderer(CLSID_VideoMixingRenderer9, u"VMR Input0"), pic_(std::make_shared<Picture>()) {}
  // Unhooks the paint hook and lets go of the notifier; the picture itself lives on while the hook
  // or callers hold it.
  ~VideoRenderer() override { Detach(); }

  MEDIA_COM_IUNKNOWN
  HRESULT QueryInterfaceImpl(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IVMRFilterConfig9) return GetInterface<IVMRFilterConfig9>(this, ppv);
    if (riid == IID_IBasicVideo) return GetInterface<IBasicVideo>(this, ppv);
    // The raw object comes back with a reference added; AsRenderer releases it again at once.
    if (riid == IID_VideoRendererSelf) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    if (riid == IID_IVMRWindowlessControl9) {
      if (mode_ != VMR9Mode_Windowless) {
        *ppv = nullptr;
        return E_NOINTERFACE;
      }
      return GetInterface<IVMRWindowlessControl9>(this, ppv);
    }
    if (riid == IID_IVideoWindow) {
      if (mode_ != VMR9Mode_Windowed) {
        *ppv = nullptr;
        return E_NOINTERFACE;
      }
      return GetInterface<IVideoWindow>(this, ppv);
    }
    return BaseRenderer::QueryInterfaceImpl(riid, ppv);
  }

  std::shared_ptr<Picture> GetPicture() { return pic_; }

  // ---------------------------------------------------------------- renderer

  HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override {
    // Only RGB32 video, width positive, height nonzero of either sign (the sign gives the row
    // order), both at most 16384.
    if (mt.majortype != MEDIATYPE_Video || mt.subtype != MEDIASUBTYPE_RGB32) return VFW_E_TYPE_NOT_ACCEPTED;
    MediaType t(mt);
    const VIDEOINFOHEADER* vih = t.VideoInfo();
    if (!vih || vih->bmiHeader.biWidth <= 0 || vih->bmiHeader.biHeight == 0 || vih->bmiHeader.biWidth > 16384 ||
        std::abs(vih->bmiHeader.biHeight) > 16384)
      return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
  }

  HRESULT SetMediaType(const MediaType& mt) override {
    const VIDEOINFOHEADER* vih = mt.VideoInfo();
    if (!vih) return VFW_E_TYPE_NOT_ACCEPTED;
    std::lock_guard<std::mutex> lk(typeLock_);
    width_ = vih->bmiHeader.biWidth;
    height_ = std::abs(vih->bmiHeader.biHeight);
    // A positive biHeight marks bottom-up rows, as in a DIB; the height is kept without its sign.
    bottomUp_ = vih->bmiHeader.biHeight > 0;
    frameTime_ = vih->AvgTimePerFrame;
    bitRate_ = vih->dwBitRate;
    return S_OK;
  }

  void DoRenderSample(IMediaSample* sample) override {
    int w, h;
    bool bottomUp;
    {
      // The type is copied out under typeLock_, which is released before the picture lock is taken
      // below.
      std::lock_guard<std::mutex> lk(typeLock_);
      w = width_;
      h = height_;
      bottomUp = bottomUp_;
    }
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // 640x480 needs 1,228,800 bytes; a shorter sample is dropped without being counted.
    long need = static_cast<long>(w) * h * 4;
    if (!data || w <= 0 || h <= 0 || sample->GetActualDataLength() < need) return;
    Presentation shown;
    REFERENCE_TIME end = 0;
    // A sample with no time is recorded at time 0.
    if (FAILED(sample->GetTime(&shown.time, &end))) shown.time = 0;
    shown.paused = state_ == State_Paused;
    // Rows are read tightly packed, width times four bytes with no padding.
    const long stride = static_cast<long>(w) * 4;
    auto copyInto = [&](QImage& img) {
      for (int y = 0; y < h; ++y) {
        // For bottom-up data, image row y comes from sample row h-1-y, so the frame is always top
        // row first.
        const BYTE* row = bottomUp ? data + stride * (h - 1 - y) : data + stride * y;
        std::memcpy(img.scanLine(y), row, static_cast<size_t>(stride));
      }
    };
    {
      // The picture's buffer is reused while its size stays (the painter only reads it under the lock).
      std::lock_guard<std::mutex> lk(pic_->m);
      // The buffer is written in place only at the same size and when no other QImage shares its
      // data; writing a shared buffer would change the other holders.
      if (pic_->frame.width() == w && pic_->frame.height() == h && pic_->frame.isDetached()) {
        copyInto(pic_->frame);
        Presented(shown);
        // Zero marks the frame as done, so the allocation below is skipped.
        w = 0;
      }
    }
    if (w) {
      // The new image is filled outside the picture lock and only swapped in under it, so painting
      // is not held up by the copy.
      QImage img(w, h, QImage::Format_RGB32);
      // A null image means allocation failed; the frame is dropped.
      if (img.isNull()) return;
      copyInto(img);
      std::lock_guard<std::mutex> lk(pic_->m);
      pic_->frame = std::move(img);
      Presented(shown);
    }
    // Each frame asks for a full repaint; repaintQueued merges the ones the main thread has not
    // yet served.
    RequestRepaint(pic_);
  }

  // Counts a new frame on show (under the picture's lock).
  void Presented(const Presentation& shown) {
    // The caller holds the picture lock. presented is also ScaledFrame's cache key, and version
    // tells the window it is out of date.
    ++pic_->presented;
    ++pic_->version;
    pic_->presentations.push_back(shown);
    if (pic_->presentations.size() > kPresentationsKept) pic_->presentations.pop_front();
  }

  // ---------------------------------------------------------------- IVMRFilterConfig9

  HRESULT SetNumberOfStreams(DWORD max) override { return max <= 1 ? S_OK : E_INVALIDARG; }
  HRESULT GetNumberOfStreams(DWORD* max) override {
    if (!max) return E_POINTER;
    *max = 1;
    return S_OK;
  }
  HRESULT SetRenderingPrefs(DWORD) override { return S_OK; }
  HRESULT GetRenderingPrefs(DWORD* prefs) override {
    if (!prefs) return E_POINTER;
    *prefs = 0;
    return S_OK;
  }
  HRESULT SetRenderingMode(DWORD mode) override {
    if (mode != VMR9Mode_Windowed && mode != VMR9Mode_Windowless) return E_INVALIDARG;
    // The mode is fixed once the input is connected, since QueryInterfaceImpl hands out interfaces
    // by mode.
    if (Input()->IsConnected()) return VFW_E_WRONG_STATE;
    mode_ = mode;
    // Entering windowless mode resets the aspect mode to None; windowed mode keeps it.
    if (mode == VMR9Mode_Windowless) Change(pic_, &Picture::aspectMode, DWORD(VMR9ARMode_None));
    return S_OK;
  }
  HRESULT GetRenderingMode(DWORD* mode) override {
    if (!mode) return E_POINTER;
    *mode = mode_;
    return S_OK;
  }

  // ---------------------------------------------------------------- IVMRWindowlessControl9

  HRESULT GetNativeVideoSize(LONG* w, LONG* h, LONG* arw, LONG* arh) override {
    std::lock_guard<std::mutex> lk(typeLock_);
    // A width of zero means no media type has been set. The aspect ratio reported is the pixel
    // size, i.e. square pixels; null outputs are skipped.
    if (width_ <= 0) return VFW_E_NOT_CONNECTED;
    if (w) *w = width_;
    if (h) *h = height_;
    if (arw) *arw = width_;
    if (arh) *arh = height_;
    return S_OK;
  }
  HRESULT GetMinIdealVideoSize(LONG* w, LONG* h) override { return GetNativeVideoSize(w, h, nullptr, nullptr); }
  HRESULT GetMaxIdealVideoSize(LONG* w, LONG* h) override { return GetNativeVideoSize(w, h, nullptr, nullptr); }

  // Both rectangles are checked before either is applied, so a bad destination leaves the source
  // as it was. An all-zero source means the default. The destination may be empty, e.g. {10, 10,
  // 10, 10}, which Paint reads as the whole window, but not inverted.
  HRESULT SetVideoPosition(const RECT* source, const RECT* dest) override {
    if (!source && !dest) return E_POINTER;
    Rect4 s, d;
    if (source) {
      s = {source->left, source->top, source->right, source->bottom};
      if (!s.Zero() && (s.Empty() || s.left < 0 || s.top < 0)) return E_INVALIDARG;
    }
    if (dest) {
      d = {dest->left, dest->top, dest->right, dest->bottom};
      if (d.right < d.left || d.bottom < d.top) return E_INVALIDARG;
    }
    if (source) Change(pic_, &Picture::source, s);
    if (dest) Change(pic_, &Picture::dest, d);
    return S_OK;
  }
  HRESULT GetVideoPosition(RECT* source, RECT* dest) override {
    if (!source && !dest) return E_POINTER;
    std::lock_guard<std::mutex> lk(pic_->m);
    auto out = [](const Rect4& r, RECT* o) {
      o->left = static_cast<LONG>(r.left);
      o->top = static_cast<LONG>(r.top);
      o->right = static_cast<LONG>(r.right);
      o->bottom = static_cast<LONG>(r.bottom);
    };
    // The stored rectangles come back as they are, so a default one reads as zeros.
    if (source) out(pic_->source, source);
    if (dest) out(pic_->dest, dest);
    return S_OK;
  }
  HRESULT GetAspectRatioMode(DWORD* mode) override {
    if (!mode) return E_POINTER;
    std::lock_guard<std::mutex> lk(pic_->m);
    *mode = pic_->aspectMode;
    return S_OK;
  }
  HRESULT SetAspectRatioMode(DWORD mode) override {
    if (mode != VMR9ARMode_None && mode != VMR9ARMode_LetterBox) return E_INVALIDARG;
    Change(pic_, &Picture::aspectMode, mode);
    return S_OK;
  }
  HRESULT SetVideoClippingWindow(HWND hwnd) override {
    if (!hwnd) return E_INVALIDARG;
    if (!IsWindow(hwnd)) return E_INVALIDARG;
    // The handle only has to be a window here; Attach hooks it only when it belongs to a
    // forms-layer control with a Qt widget.
    Attach(hwnd);
    return S_OK;
  }
  // The window already shows every change; it paints again only when what it
  // shows is out of date.
  HRESULT RepaintVideo(HWND, HDC) override {
    // The handle and device context are not used.
    RequestRepaint(pic_, true);
    return S_OK;
  }
  HRESULT DisplayModeChanged() override { return S_OK; }
  HRESULT GetCurrentImage(BYTE** dib) override {
    if (!dib) return E_POINTER;
    *dib = nullptr;
    long size = 0;
    // Two passes: the size first, then the copy into a buffer the caller frees with CoTaskMemFree.
    // If the frame grows in between, the second pass fails and the buffer is freed.
    HRESULT hr = PackCurrentImage(nullptr, &size);
    if (FAILED(hr)) return hr;
    auto* p = static_cast<BYTE*>(CoTaskMemAlloc(static_cast<size_t>(size)));
    if (!p) return E_OUTOFMEMORY;
    hr = PackCurrentImage(p, &size);
    if (FAILED(hr)) {
      CoTaskMemFree(p);
      return hr;
    }
    *dib = p;
    return S_OK;
  }
  HRESULT SetBorderColor(COLORREF color) override {
    // The top byte is dropped, so only the colour's 24 bits are kept and compared.
    Change(pic_, &Picture::border, COLORREF(color & 0xFFFFFF));
    return S_OK;
  }
  HRESULT GetBorderColor(COLORREF* color) override {
    if (!color) return E_POINTER;
    std::lock_guard<std::mutex> lk(pic_->m);
    *color = pic_->border;
    return S_OK;
  }

  // ---------------------------------------------------------------- IBasicVideo

  HRESULT get_AvgTimePerFrame(REFTIME* t) override {
    if (!t) return E_POINTER;
    std::lock_guard<std::mutex> lk(typeLock_);
    if (width_ <= 0) return VFW_E_NOT_CONNECTED;
    *t = frameTime_ / 1e7;
    return S_OK;
  }
  HRESULT get_BitRate(long* r) override {
    if (!r) return E_POINTER;
    *r = static_cast<long>(bitRate_);
    return S_OK;
  }
  HRESULT get_BitErrorRate(long* r) override {
    if (!r) return E_POINTER;
    *r = 0;
    return S_OK;
  }
  HRESULT get_VideoWidth(long* w) override { return GetVideoSize(w, nullptr); }
  HRESULT get_VideoHeight(long* h) override { return GetVideoSize(nullptr, h); }
  HRESULT GetVideoSize(long* w, long* h) override {
    if (!w && !h) return E_POINTER;
    std::lock_guard<std::mutex> lk(typeLock_);
    if (width_ <= 0) return VFW_E_NOT_CONNECTED;
    if (w) *w = width_;
    if (h) *h = height_;
    return S_OK;
  }
  HRESULT SetSourcePosition(long l, long t, long w, long h) override {
    if (w <= 0 || h <= 0 || l < 0 || t < 0) return E_INVALIDARG;
    // The width-and-height form becomes edges: (10, 20, 100, 50) gives {10, 20, 110, 70}. It is
    // not checked against the frame; Paint clips it.
    Change(pic_, &Picture::source, Rect4{l, t, l + w, t + h});
    return S_OK;
  }
  HRESULT GetSourcePosition(long* l, long* t, long* w, long* h) override {
    if (!l || !t || !w || !h) return E_POINTER;
    std::lock_guard<std::mutex> lk(pic_->m);
    Rect4 s = pic_->source;
    // A default source is reported as the whole native picture, taking typeLock_ while the picture
    // lock is held.
    if (s.Empty()) {
      std::lock_guard<std::mutex> lk2(typeLock_);
      s = {0, 0, width_, height_};
    }
    *l = s.left;
    *t = s.top;
    *w = s.right - s.left;
    *h = s.bottom - s.top;
    return S_OK;
  }
  HRESULT SetDefaultSourcePosition() override {
    Change(pic_, &Picture::source, Rect4{});
    return S_OK;
  }
  HRESULT SetDestinationPosition(long l, long t, long w, long h) override {
    // The origin may be negative; only the size must be positive.
    if (w <= 0 || h <= 0) return E_INVALIDARG;
    Change(pic_, &Picture::dest, Rect4{l, t, l + w, t + h});
    return S_OK;
  }
  HRESULT GetDestinationPosition(long* l, long* t, long* w, long* h) override {
    if (!l || !t || !w || !h) return E_POINTER;
    // A default destination reads as zero width and height, not as the window's size.
    std::lock_guard<std::mutex> lk(pic_->m);
    *l = pic_->dest.left;
    *t = pic_->dest.top;
    *w = pic_->dest.right - pic_->dest.left;
    *h = pic_->dest.bottom - pic_->dest.top;
    return S_OK;
  }
  HRESULT SetDefaultDestinationPosition() override {
    Change(pic_, &Picture::dest, Rect4{});
    return S_OK;
  }
  HRESULT GetCurrentImage(long* bufferSize, long* dib) override {
    if (!bufferSize) return E_POINTER;
    // A null dib asks only for the size; otherwise bufferSize gives the buffer's capacity in bytes
    // and receives the bytes written.
    if (!dib) return PackCurrentImage(nullptr, bufferSize);
    return PackCurrentImage(reinterpret_cast<BYTE*>(dib), bufferSize);
  }
  HRESULT IsUsingDefaultSource() override {
    std::lock_guard<std::mutex> lk(pic_->m);
    // S_OK when the default is in use, S_FALSE otherwise.
    return pic_->source.Empty() ? S_OK : S_FALSE;
  }
  HRESULT IsUsingDefaultDestination() override {
    std::lock_guard<std::mutex> lk(pic_->m);
    return pic_->dest.Empty() ? S_OK : S_FALSE;
  }

  // ---------------------------------------------------------------- IVideoWindow

  HRESULT put_Caption(BSTR) override { return S_OK; }
  HRESULT put_WindowStyle(long s) override {
    // The style and auto-show value are only kept and handed back.
    style_ = s;
    return S_OK;
  }
  HRESULT get_WindowStyle(long* s) override {
    if (!s) return E_POINTER;
    *s = style_;
    return S_OK;
  }
  HRESULT put_AutoShow(long a) override {
    autoShow_ = a;
    return S_OK;
  }
  HRESULT get_AutoShow(long* a) override {
    if (!a) return E_POINTER;
    *a = autoShow_;
    return S_OK;
  }
  HRESULT put_Visible(long v) override {
    Change(pic_, &Picture::visible, v != 0);
    return S_OK;
  }
  HRESULT get_Visible(long* v) override {
    if (!v) return E_POINTER;
    std::lock_guard<std::mutex> lk(pic_->m);
    *v = pic_->visible ? -1 : 0;
    return S_OK;
  }
  HRESULT put_Left(long v) override {
    // Moves the destination and keeps its width: {10, 0, 110, 50} with put_Left(30) becomes {30,
    // 0, 130, 50}.
    return AdjustDest([&](Rect4& r) {
      r.right += v - r.left;
      r.left = v;
    });
  }
  HRESULT put_Top(long v) override {
    return AdjustDest([&](Rect4& r) {
      r.bottom += v - r.top;
      r.top = v;
    });
  }
  HRESULT put_Width(long v) override {
    // Zero is allowed and makes the destination empty, which Paint reads as the whole window.
    if (v < 0) return E_INVALIDARG;
    return AdjustDest([&](Rect4& r) { r.right = r.left + v; });
  }
  HRESULT put_Height(long v) override {
    if (v < 0) return E_INVALIDARG;
    return AdjustDest([&](Rect4& r) { r.bottom = r.top + v; });
  }
  HRESULT get_Left(long* v) override { return GetWindowPosition(v, nullptr, nullptr, nullptr); }
  HRESULT get_Top(long* v) override { return GetWindowPosition(nullptr, v, nullptr, nullptr); }
  HRESULT get_Width(long* v) override { return GetWindowPosition(nullptr, nullptr, v, nullptr); }
  HRESULT get_Height(long* v) override { return GetWindowPosition(nullptr, nullptr, nullptr, v); }
  HRESULT put_Owner(OAHWND owner) override {
    HWND h = reinterpret_cast<HWND>(owner);
    // A null owner detaches; a handle that is not a window is refused.
    if (h && !IsWindow(h)) return E_INVALIDARG;
    if (h)
      Attach(h);
    else
      Detach();
    return S_OK;
  }
  HRESULT get_Owner(OAHWND* owner) override {
    if (!owner) return E_POINTER;
    *owner = reinterpret_cast<OAHWND>(window_);
    return S_OK;
  }
  HRESULT put_MessageDrain(OAHWND d) override {
    drain_ = d;
    return S_OK;
  }
  HRESULT get_MessageDrain(OAHWND* d) override {
    if (!d) return E_POINTER;
    *d = drain_;
    return S_OK;
  }
  HRESULT SetWindowPosition(long l, long t, long w, long h) override {
    // Unlike SetDestinationPosition, zero width or height is allowed here.
    if (w < 0 || h < 0) return E_INVALIDARG;
    Change(pic_, &Picture::dest, Rect4{l, t, l + w, t + h});
    return S_OK;
  }
  HRESULT GetWindowPosition(long* l, long* t, long* w, long* h) override {
    if (!l && !t && !w && !h) return E_POINTER;
    std::lock_guard<std::mutex> lk(pic_->m);
    if (l) *l = pic_->dest.left;
    if (t) *t = pic_->dest.top;
    if (w) *w = pic_->dest.right - pic_->dest.left;
    if (h) *h = pic_->dest.bottom - pic_->dest.top;
    return S_OK;
  }
  HRESULT put_BorderColor(long c) override { return SetBorderColor(static_cast<COLORREF>(c)); }
  HRESULT get_BorderColor(long* c) override {
    if (!c) return E_POINTER;
    COLORREF v = 0;
    // GetBorderColor cannot fail with a valid pointer, so its result is not checked.
    GetBorderColor(&v);
    *c = static_cast<long>(v);
    return S_OK;
  }

 private:
  template <class F>
  HRESULT AdjustDest(F change) {
    Rect4 r;
    {
      std::lock_guard<std::mutex> lk(pic_->m);
      r = pic_->dest;
    }
    change(r);
    Change(pic_, &Picture::dest, r);
    return S_OK;
  }

  // The frame on show as a packed DIB: 40-byte header, 32 bits, bottom-up.
  HRESULT PackCurrentImage(BYTE* out, long* size) {
    std::lock_guard<std::mutex> lk(pic_->m);
    if (pic_->frame.isNull()) return E_FAIL;
    const int w = pic_->frame.width(), h = pic_->frame.height();
    const long bytes = static_cast<long>(sizeof(BITMAPINFOHEADER)) + static_cast<long>(w) * h * 4;
    if (!out) {
      *size = bytes;
      return S_OK;
    }
    if (*size < bytes) return E_OUTOFMEMORY;
    BITMAPINFOHEADER bih{};
    bih.biSize = sizeof bih;
    bih.biWidth = w;
    bih.biHeight = h;
    bih.biPlanes = 1;
    bih.biBitCount = 32;
    bih.biCompression = BI_RGB;
    bih.biSizeImage = static_cast<DWORD>(w * h * 4);
    std::memcpy(out, &bih, sizeof bih);
    BYTE* px = out + sizeof bih;
    // Frame row y goes to DIB row h-1-y, since a positive biHeight declares bottom-up rows.
    for (int y = 0; y < h; ++y)
      std::memcpy(px + static_cast<long>(w) * 4 * (h - 1 - y), pic_->frame.constScanLine(y),
                  static_cast<size_t>(w) * 4);
    *size = bytes;
    return S_OK;
  }

  void Attach(HWND hwnd) {
    // The handle is recorded first. The hook is set up only on the main thread, and only for a
    // control with a Qt widget; attaching the same control again does nothing, and another control
    // detaches the old one first.
    window_ = hwnd;
    if (!vcl_qt::IsMainThread()) return;
    TWinControl* control = FindControl(hwnd);
    if (!control || !control->QtWidget()) return;
    if (control == attached_) return;
    Detach();
    attached_ = control;
    {
      std::lock_guard<std::mutex> lk(pic_->m);
      pic_->widget = control->QtWidget();
      // Created on the main thread, so the queued repaint calls run there.
      pic_->notifier = new QObject();
    }
    std::weak_ptr<Picture> weak = pic_;
    // The hook tests this QPointer to do nothing once the widget is destroyed.
    QPointer<QWidget> widget = control->QtWidget();
    // The picture covers the whole window: its repaints leave the windows
    // underneath alone.
    wasOpaque_ = widget->testAttribute(Qt::WA_OpaquePaintEvent);
    // Detach puts back the attribute remembered just above.
    widget->setAttribute(Qt::WA_OpaquePaintEvent, true);
    // The hook holds only weak links, so it paints nothing once the picture or the widget is gone;
    // true marks the paint as the window's own.
    vcl_qt::SetPaintHook(control, [weak, widget](QPainter& p) {
      auto pic = weak.lock();
      if (pic && widget) Paint(*pic, p, widget->size(), true);
    });
    // A full repaint shows the current frame in the newly attached window.
    RequestRepaint(pic_);
  }

  void Detach() {
    // The hook is removed only on the main thread and only when the handle still maps to the same
    // control; otherwise the link is just forgotten.
    if (attached_ && window_ && FindControl(window_) == attached_ && vcl_qt::IsMainThread()) {
      vcl_qt::SetPaintHook(attached_, nullptr);
      if (QWidget* widget = attached_->QtWidget()) widget->setAttribute(Qt::WA_OpaquePaintEvent, wasOpaque_);
    }
    attached_ = nullptr;
    std::lock_guard<std::mutex> lk(pic_->m);
    // With the notifier and widget cleared under the lock, RequestRepaint stops posting calls.
    if (pic_->notifier) pic_->notifier->deleteLater();
    pic_->notifier = nullptr;
    pic_->widget = nullptr;
  }

  std::shared_ptr<Picture> pic_;
  std::mutex typeLock_;
  int width_ = 0, height_ = 0;
  bool bottomUp_ = true;
  REFERENCE_TIME frameTime_ = 0;
  DWORD bitRate_ = 0;
  // Windowed until SetRenderingMode says otherwise.
  DWORD mode_ = VMR9Mode_Windowed;
  HWND window_ = nullptr;
  long style_ = 0, autoShow_ = -1;
  OAHWND drain_ = 0;
  TWinControl* attached_ = nullptr;
  bool wasOpaque_ = false;
};

// A borrowed pointer: the private id's reference is released at once, so it stays valid only while
// the caller holds f.
VideoRenderer* AsRenderer(IBaseFilter* f) {
  if (!f) return nullptr;
  void* p = nullptr;
  if (FAILED(f->QueryInterface(IID_VideoRendererSelf, &p)) || !p) return nullptr;
  auto* r = static_cast<VideoRenderer*>(p);
  r->Release();  // the caller holds f
  return r;
}

}  // namespace

// The cast through IBaseFilter picks one IUnknown among the several interface bases; a direct cast
// would be ambiguous.
IUnknown* CreateVideoRenderer() { return static_cast<IBaseFilter*>(new VideoRenderer()); }

}  // namespace media::detail

namespace media {

// False when the filter is not this renderer. The paint is a snapshot, so it does not mark the
// window as up to date.
bool PaintVideo(IBaseFilter* renderer, QPainter& painter, QSize window) {
  auto* r = detail::AsRenderer(renderer);
  if (!r) return false;
  detail::Paint(*r->GetPicture(), painter, window, false);
  return true;
}

// The image is left untouched on failure or with an empty size.
bool RenderVideoSnapshot(IBaseFilter* renderer, QSize window, QImage* image) {
  if (!image || window.isEmpty()) return false;
  QImage img(window, QImage::Format_RGB32);
  img.fill(Qt::black);
  QPainter p(&img);
  bool ok = PaintVideo(renderer, p, window);
  p.end();
  if (ok) *image = img;
  return ok;
}

QImage CurrentVideoFrame(IBaseFilter* renderer) {
  auto* r = detail::AsRenderer(renderer);
  if (!r) return {};
  auto pic = r->GetPicture();
  std::lock_guard<std::mutex> lk(pic->m);
  // A deep copy, so a later frame written into the reused buffer does not change the caller's
  // image.
  return pic->frame.copy();
}

long PresentedFrames(IBaseFilter* renderer) {
  auto* r = detail::AsRenderer(renderer);
  if (!r) return 0;
  auto pic = r->GetPicture();
  std::lock_guard<std::mutex> lk(pic->m);
  // Every frame presented since the renderer was made, not just those still in the history.
  return pic->presented;
}

std::vector<Presentation> Presentations(IBaseFilter* renderer) {
  auto* r = detail::AsRenderer(renderer);
  if (!r) return {};
  auto pic = r->GetPicture();
  std::lock_guard<std::mutex> lk(pic->m);
  // Oldest first, at most kPresentationsKept entries.
  return {pic->presentations.begin(), pic->presentations.end()};
}

}  // namespace media
