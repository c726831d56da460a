// "AVI Decompressor" (uncompressed video passes through unchanged),
// "Colour space convertor" (uncompressed video to RGB32) and
// "Infinite Pin Tee Filter" (one input copied to every connected output).
#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "Internal.h"

namespace media::detail {

namespace {

// The size check ensures the whole VIDEOINFOHEADER lies in the format block before any caller
// casts to it.
bool IsVideoInfo(const AM_MEDIA_TYPE& mt) {
  return mt.majortype == MEDIATYPE_Video && mt.formattype == FORMAT_VideoInfo && mt.pbFormat &&
         mt.cbFormat >= sizeof(VIDEOINFOHEADER);
}

// A negative height marks a top-down image, so its magnitude is used: -480 gives 480. Width and
// height must both be 1..16384.
bool FrameSize(const AM_MEDIA_TYPE& mt, int* w, int* h) {
  if (!IsVideoInfo(mt)) return false;
  const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
  *w = vih->bmiHeader.biWidth;
  *h = vih->bmiHeader.biHeight < 0 ? -vih->bmiHeader.biHeight : vih->bmiHeader.biHeight;
  return *w > 0 && *h > 0 && *w <= 16384 && *h <= 16384;
}

// Gives 0 when the type carries no VIDEOINFOHEADER.
REFERENCE_TIME FrameTime(const AM_MEDIA_TYPE& mt) {
  return IsVideoInfo(mt) ? reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->AvgTimePerFrame : 0;
}

// -------------------------------------------------------------------------

class AviDecompressor final : public TransformFilter {
 public:
  AviDecompressor() : TransformFilter(CLSID_AVIDec, u"XForm In", u"XForm Out") {}

  HRESULT CheckInputType(const AM_MEDIA_TYPE& mt) override {
    int w, h;
    // Accepts only uncompressed subtypes with a valid frame size.
    return IsUncompressedVideo(mt.subtype) && FrameSize(mt, &w, &h) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT CheckOutputType(const AM_MEDIA_TYPE& in, const AM_MEDIA_TYPE& out) override {
    // The output type must equal the input type exactly.
    return MediaType(in) == MediaType(out) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT GetOutputType(int index, MediaType* mt) override {
    if (index != 0) return S_FALSE;
    *mt = Input()->CurrentType();
    return S_OK;
  }
  HRESULT InputTypeChanged(const MediaType& mt) override {
    // A new input type is pushed downstream unchanged, but only once the output is connected.
    if (Output()->IsConnected()) ChangeOutputType(mt);
    return S_OK;
  }
  // The input sample itself is delivered. No copy or conversion is made.
  HRESULT Transform(IMediaSample* in) override { return DeliverOutput(in); }
};

// -------------------------------------------------------------------------

class ColourConverter final : public TransformFilter {
 public:
  ColourConverter() : TransformFilter(CLSID_Colour, u"Input", u"XForm Out") {}
  ~ColourConverter() override { sws_freeContext(sws_); }

  HRESULT CheckInputType(const AM_MEDIA_TYPE& mt) override {
    int w, h;
    // Any subtype PixelFormat maps is accepted, with a valid frame size.
    return PixelFormat(mt.subtype) != AV_PIX_FMT_NONE && FrameSize(mt, &w, &h) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT GetOutputType(int index, MediaType* mt) override {
    if (index != 0) return S_FALSE;
    MediaType in = Input()->CurrentType();
    int w, h;
    if (!FrameSize(in.get(), &w, &h)) return S_FALSE;
    *mt = MakeVideoType(MEDIASUBTYPE_RGB32, w, h, FrameTime(in.get()));
    return S_OK;
  }
  HRESULT CheckOutputType(const AM_MEDIA_TYPE& in, const AM_MEDIA_TYPE& out) override {
    int wi, hi, wo, ho;
    // Any RGB32 type of the same width and height is accepted. Frame time and orientation sign are
    // not compared.
    if (out.majortype != MEDIATYPE_Video || out.subtype != MEDIASUBTYPE_RGB32) return VFW_E_TYPE_NOT_ACCEPTED;
    if (!FrameSize(in, &wi, &hi) || !FrameSize(out, &wo, &ho) || wi != wo || hi != ho) return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
  }
  HRESULT InputTypeChanged(const MediaType& mt) override {
    if (!Output()->IsConnected()) return S_OK;
    int w, h;
    // A new input type without a valid size is refused. Otherwise the RGB32 output follows its
    // size.
    if (!FrameSize(mt.get(), &w, &h)) return VFW_E_TYPE_NOT_ACCEPTED;
    MediaType out = MakeVideoType(MEDIASUBTYPE_RGB32, w, h, FrameTime(mt.get()));
    ChangeOutputType(out);
    return S_OK;
  }

  HRESULT Transform(IMediaSample* in) override {
    MediaType inType = Input()->CurrentType();
    int w, h;
    if (!FrameSize(inType.get(), &w, &h)) return VFW_E_TYPE_NOT_ACCEPTED;
    AVPixelFormat fmt = PixelFormat(inType->subtype);
    BYTE* src = nullptr;
    in->GetPointer(&src);
    long need = UncompressedFrameSize(inType->subtype, w, h);
    // A missing buffer, an unknown size or too few bytes drops the frame with S_OK, so streaming
    // goes on.
    if (!src || need <= 0 || in->GetActualDataLength() < need) return S_OK;  // short frame: skip it

    // The context is reused while width, height and format stay the same. Source and destination
    // sizes are equal, so point sampling does only the pixel format change.
    sws_ = sws_getCachedContext(sws_, w, h, fmt, w, h, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    if (!sws_) return E_OUTOFMEMORY;
    // Four bytes per pixel: 640x480 needs 1,228,800 bytes.
    long outSize = static_cast<long>(w) * h * 4;
    IMediaSample* out = CreateMediaSample(outSize);
    if (!out) return E_OUTOFMEMORY;
    // hold takes the reference CreateMediaSample returned, so it is released on every return
    // below.
    ComPtr<IMediaSample> hold = ComPtr<IMediaSample>::Attach(out);
    BYTE* dst = nullptr;
    out->GetPointer(&dst);

    const uint8_t* planes[4] = {};
    int strides[4] = {};
    bool rgbBottomUp = false;
    // Only RGB inputs read orientation from the height sign. A positive height means bottom-up, as
    // in a DIB.
    if (fmt == AV_PIX_FMT_BGRA || fmt == AV_PIX_FMT_BGR24) {
      const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(inType->pbFormat);
      rgbBottomUp = vih->bmiHeader.biHeight > 0;
    }
    // An alignment of 1 lays the planes out packed, one after another, as the subtypes store them.
    av_image_fill_arrays(const_cast<uint8_t**>(planes), strides, src, fmt, w, h, 1);
    // RGB24 rows are padded to four bytes: width 639 is 1917 bytes and steps 1920.
    if (fmt == AV_PIX_FMT_BGR24) strides[0] = (w * 3 + 3) & ~3;
    // YV12 stores V before U, while YUV420P expects U first, so the chroma planes are swapped.
    if (inType->subtype == MEDIASUBTYPE_YV12) std::swap(planes[1], planes[2]);
    // A bottom-up source is read from its last row with a negative stride, so scaling sees it
    // top-down.
    if (rgbBottomUp) {
      planes[0] += static_cast<long>(strides[0]) * (h - 1);
      strides[0] = -strides[0];
    }
    // RGB32 output is bottom-up, like a DIB.
    uint8_t* dstPlanes[4] = {dst + static_cast<long>(w) * 4 * (h - 1), nullptr, nullptr, nullptr};
    // The first output row is written at the last row and each next row 4*w bytes earlier: for
    // 640x480 it starts at byte 2560*479 = 1,226,240.
    int dstStrides[4] = {-w * 4, 0, 0, 0};
    sws_scale(sws_, planes, strides, 0, h, dstPlanes, dstStrides);

    REFERENCE_TIME s, e;
    // Times are copied only when the input has them. Every converted frame is a sync point, and
    // the discontinuity flag is carried over.
    if (SUCCEEDED(in->GetTime(&s, &e))) out->SetTime(&s, &e);
    out->SetSyncPoint(TRUE);
    out->SetActualDataLength(outSize);
    if (in->IsDiscontinuity() == S_OK) out->SetDiscontinuity(TRUE);
    return DeliverOutput(out);
  }

 private:
  // RGB24 and RGB32 map to BGR formats because DIB pixels store blue first. Unlisted subtypes give
  // AV_PIX_FMT_NONE and are refused.
  static AVPixelFormat PixelFormat(const GUID& subtype) {
    if (subtype == MEDIASUBTYPE_I420 || subtype == MEDIASUBTYPE_YV12) return AV_PIX_FMT_YUV420P;
    if (subtype == MEDIASUBTYPE_NV12) return AV_PIX_FMT_NV12;
    if (subtype == MEDIASUBTYPE_YUY2) return AV_PIX_FMT_YUYV422;
    if (subtype == MEDIASUBTYPE_RGB24) return AV_PIX_FMT_BGR24;
    if (subtype == MEDIASUBTYPE_RGB32) return AV_PIX_FMT_BGRA;
    return AV_PIX_FMT_NONE;
  }

  SwsContext* sws_ = nullptr;
};

// -------------------------------------------------------------------------

class InfTee;

// Types follow the input pin. Until the input is connected, this pin offers nothing and accepts
// nothing.
class TeeOutputPin final : public BaseOutputPin {
 public:
  TeeOutputPin(BaseFilter* f, const std::u16string& name, BaseInputPin* input)
      : BaseOutputPin(f, name), input_pin_(input) {}
  HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override {
    if (!input_pin_->IsConnected()) return VFW_E_NOT_CONNECTED;
    return MediaType(mt) == input_pin_->CurrentType() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT GetMediaType(int index, MediaType* mt) override {
    if (index != 0 || !input_pin_->IsConnected()) return S_FALSE;
    *mt = input_pin_->CurrentType();
    return S_OK;
  }
  HRESULT CompleteConnect(IPin* peer) override;

 private:
  BaseInputPin* input_pin_;
};

class TeeInputPin final : public BaseInputPin {
 public:
  TeeInputPin(InfTee* f);
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT NewSegment(REFERENCE_TIME s, REFERENCE_TIME e, double r) override;

 private:
  InfTee* tee_;
};

class InfTee final : public BaseFilter {
 public:
  // The input pin exists before AddOutput runs, since each output keeps a pointer to it. The
  // filter starts with one free output, "Output1".
  InfTee() : BaseFilter(CLSID_InfTee), input_(new TeeInputPin(this)) { AddOutput(); }

  // Index 0 is the input. Index n is the nth output, so the count is one more than the number of
  // outputs.
  int GetPinCount() override {
    std::lock_guard<std::mutex> lk(pinsLock_);
    return 1 + static_cast<int>(outputs_.size());
  }
  BasePin* GetPin(int index) override {
    std::lock_guard<std::mutex> lk(pinsLock_);
    if (index == 0) return input_.get();
    if (index > 0 && static_cast<size_t>(index) <= outputs_.size())
      return outputs_[static_cast<size_t>(index - 1)].get();
    return nullptr;
  }

  // A new free output appears once the last one is connected.
  void OutputConnected() {
    std::lock_guard<std::mutex> lk(pinsLock_);
    // Only connecting the last output adds a new one. Connecting an earlier one again adds
    // nothing.
    if (!outputs_.empty() && outputs_.back()->IsConnected()) AddOutputLocked();
  }

  // The list is copied under the lock, so the forwarding loops below deliver without holding
  // pinsLock_.
  std::vector<BaseOutputPin*> Connected() {
    std::lock_guard<std::mutex> lk(pinsLock_);
    std::vector<BaseOutputPin*> list;
    for (auto& p : outputs_)
      if (p->IsConnected()) list.push_back(p.get());
    return list;
  }

 private:
  void AddOutput() {
    std::lock_guard<std::mutex> lk(pinsLock_);
    AddOutputLocked();
  }
  // The caller must hold pinsLock_. Names number from the count, so the third output is "Output3".
  void AddOutputLocked() {
    std::u16string name = u"Output";
    std::string n = std::to_string(outputs_.size() + 1);
    name.append(n.begin(), n.end());
    outputs_.push_back(std::make_unique<TeeOutputPin>(this, name, input_.get()));
  }

  // input_ is declared before outputs_, and the constructor initialises it before AddOutput passes
  // input_.get() to the first output.
  std::unique_ptr<BaseInputPin> input_;
  std::mutex pinsLock_;
  std::vector<std::unique_ptr<TeeOutputPin>> outputs_;
};

HRESULT TeeOutputPin::CompleteConnect(IPin* peer) {
  HRESULT hr = BaseOutputPin::CompleteConnect(peer);
  // A successful connection lets the filter add the next free output.
  if (SUCCEEDED(hr)) static_cast<InfTee*>(filter_)->OutputConnected();
  return hr;
}

TeeInputPin::TeeInputPin(InfTee* f) : BaseInputPin(f, u"Input"), tee_(f) {}

HRESULT TeeInputPin::Receive(IMediaSample* sample) {
  HRESULT hr = BaseInputPin::Receive(sample);
  // A sample the input refuses is not forwarded. Failures on single outputs are ignored, and the
  // input still returns S_OK.
  if (hr != S_OK) return hr;
  for (BaseOutputPin* p : tee_->Connected()) p->Deliver(sample);
  return S_OK;
}

HRESULT TeeInputPin::EndOfStream() {
  HRESULT hr = BaseInputPin::EndOfStream();
  if (hr != S_OK) return hr;
  for (BaseOutputPin* p : tee_->Connected()) p->DeliverEndOfStream();
  return S_OK;
}

HRESULT TeeInputPin::BeginFlush() {
  // The input flushes before its outputs, while EndFlush ends the outputs' flush before its own.
  BaseInputPin::BeginFlush();
  for (BaseOutputPin* p : tee_->Connected()) p->DeliverBeginFlush();
  return S_OK;
}

HRESULT TeeInputPin::EndFlush() {
  for (BaseOutputPin* p : tee_->Connected()) p->DeliverEndFlush();
  return BaseInputPin::EndFlush();
}

HRESULT TeeInputPin::NewSegment(REFERENCE_TIME s, REFERENCE_TIME e, double r) {
  // The segment is recorded on the input, then repeated on every connected output.
  BaseInputPin::NewSegment(s, e, r);
  for (BaseOutputPin* p : tee_->Connected()) p->DeliverNewSegment(s, e, r);
  return S_OK;
}

}  // namespace

// Each factory passes the new object through IBaseFilter, giving a definite path to IUnknown.
IUnknown* CreateAviDecompressor() { return static_cast<IBaseFilter*>(new AviDecompressor()); }
IUnknown* CreateColourConverter() { return static_cast<IBaseFilter*>(new ColourConverter()); }
IUnknown* CreateInfTee() { return static_cast<IBaseFilter*>(new InfTee()); }

}  // namespace media::detail
