// "ASF Reader": the source filter of a recording. One output pin per video or
// audio stream ("Raw Video 0", "Raw Audio 1", numbered in stream order), whole
// media objects as samples with their presentation times less the preroll
// that they carry (asftimes::PrerollCarried: a damaged preroll counts for 0),
// and seeking from the key frame at or before the target (found through the
// picture stream's own simple index or a scan).
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

#include <rtl/System.h>

#include "Internal.h"
#include "OpenGop.h"
#include "asf/AsfParser.h"
#include "platform/asf/AsfTimes.h"

namespace media::detail {

namespace {

HRESULT FromErrno(int e) {
  switch (e) {
    case ENOENT: return HRESULT_FROM_WIN32(2);   // ERROR_FILE_NOT_FOUND
    case ENOTDIR: return HRESULT_FROM_WIN32(3);  // ERROR_PATH_NOT_FOUND
    case EACCES:
    case EPERM: return HRESULT_FROM_WIN32(5);  // ERROR_ACCESS_DENIED
    case EISDIR: return VFW_E_INVALID_FILE_FORMAT;
    default: return E_FAIL;
  }
}

class AsfReader final : public SourceFilter, public IFileSourceFilter {
 public:
  AsfReader() : SourceFilter(CLSID_WMAsfReader) {}
  ~AsfReader() override { EndStreaming(); }

  ULONG AddRef() override { return DoAddRef(); }
  ULONG Release() override { return DoRelease(); }
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return QueryInterfaceImpl(riid, ppv); }
  HRESULT QueryInterfaceImpl(REFIID riid, void** ppv) override {
    if (riid == IID_IFileSourceFilter) return GetInterface<IFileSourceFilter>(this, ppv);
    return SourceFilter::QueryInterfaceImpl(riid, ppv);
  }

  HRESULT Load(LPCOLESTR fileName, const AM_MEDIA_TYPE*) override {
    if (!fileName) return E_POINTER;
    if (!path_.empty()) return E_UNEXPECTED;
    std::u16string wide = ToU16(fileName);
    std::string path = rtl_detail::Utf16ToUtf8(wide);
    auto source = std::make_unique<asf::FileSource>();
    int err = source->Open(path);
    if (err) return FromErrno(err);
    asf::FileInfo info;
    asf::ParseError pe = asf::ParseFile(*source, &info);
    if (pe == asf::ParseError::Read) return E_FAIL;
    if (pe != asf::ParseError::None) return VFW_E_INVALID_FILE_FORMAT;

    int pinIndex = 0;
    for (const asf::StreamInfo& s : info.streams) {
      std::u16string name;
      MediaType mt;
      if (s.kind == asf::StreamKind::Video && s.bitmapInfo.size() >= sizeof(BITMAPINFOHEADER)) {
        BITMAPINFOHEADER bih;
        std::memcpy(&bih, s.bitmapInfo.data(), sizeof bih);
        if (bih.biWidth <= 0 || bih.biHeight == 0) continue;
        std::vector<uint8_t> format(sizeof(VIDEOINFOHEADER) + s.bitmapInfo.size() - sizeof bih);
        VIDEOINFOHEADER vih{};
        vih.dwBitRate = s.bitrate;
        vih.AvgTimePerFrame = static_cast<REFERENCE_TIME>(s.avgTimePerFrame);
        vih.bmiHeader = bih;
        std::memcpy(format.data(), &vih, sizeof vih);
        std::memcpy(format.data() + sizeof vih, s.bitmapInfo.data() + sizeof bih, s.bitmapInfo.size() - sizeof bih);
        mt->majortype = MEDIATYPE_Video;
        mt->subtype = MediaSubtypeFromFourCC(bih.biCompression);
        mt->formattype = FORMAT_VideoInfo;
        mt->bTemporalCompression = TRUE;
        mt.SetFormat(format.data(), format.size());
        name = u"Raw Video ";
        if (videoStream_ == 0) {
          videoStream_ = s.number;
          frameTime_ = static_cast<REFERENCE_TIME>(s.avgTimePerFrame);
        }
      } else if (s.kind == asf::StreamKind::Audio && s.waveFormat.size() >= sizeof(WAVEFORMATEX)) {
        WAVEFORMATEX wf;
        std::memcpy(&wf, s.waveFormat.data(), sizeof wf);
        mt->majortype = MEDIATYPE_Audio;
        mt->subtype = MediaSubtypeFromFourCC(wf.wFormatTag);
        mt->formattype = FORMAT_WaveFormatEx;
        mt->bFixedSizeSamples = TRUE;
        mt->lSampleSize = wf.nBlockAlign;
        mt.SetFormat(s.waveFormat.data(), s.waveFormat.size());
        name = u"Raw Audio ";
      } else {
        continue;
      }
      std::string n = std::to_string(pinIndex++);
      name.append(n.begin(), n.end());
      streamOfPin_.push_back(s.number);
      AddPin(name, {mt});
    }
    if (pinIndex == 0) return VFW_E_INVALID_FILE_FORMAT;

    prerollMs_ = asftimes::PrerollCarried(info.prerollMs);
    info_ = std::move(info);
    source_ = std::move(source);
    // The header's length where the samples bear it out; where they end
    // sooner, or the header gives none (a broadcast, a damaged play duration),
    // where they end: the recording reader's rule (asftimes::LengthPlayed).
    const REFERENCE_TIME duration = static_cast<REFERENCE_TIME>(
        std::min<uint64_t>(asf::PlayedLength(*source_, info_, videoStream_,
                                             static_cast<uint64_t>(std::max<REFERENCE_TIME>(frameTime_, 0))),
                           INT64_MAX));
    SetDuration(std::max<REFERENCE_TIME>(duration, 0));
    path_ = wide;
    return S_OK;
  }

  HRESULT GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* mt) override {
    if (!fileName) return E_POINTER;
    *fileName = nullptr;
    if (path_.empty()) return E_FAIL;
    *fileName = static_cast<LPOLESTR>(CoTaskMemAlloc((path_.size() + 1) * sizeof(OLECHAR)));
    if (!*fileName) return E_OUTOFMEMORY;
    std::memcpy(*fileName, path_.c_str(), (path_.size() + 1) * sizeof(OLECHAR));
    if (mt) std::memset(mt, 0, sizeof *mt);
    return S_OK;
  }

 protected:
  void StreamLoop(LONGLONG start, LONGLONG stop) override {
    if (!source_) return;
    const REFERENCE_TIME preroll = static_cast<REFERENCE_TIME>(prerollMs_) * 10000;
    asf::Reader reader(*source_, info_);
    reader.Seek(StartPacket(start));
    const int pins = GetPinCount();
    std::vector<bool> first(static_cast<size_t>(pins), true), done(static_cast<size_t>(pins), false);
    bool videoKeySeen = false;
    asf::MediaObject obj;
    while (!ShouldStop() && reader.Next(&obj)) {
      int pin = -1;
      for (int i = 0; i < pins; ++i)
        if (streamOfPin_[static_cast<size_t>(i)] == obj.stream) pin = i;
      if (pin < 0 || !PinConnected(pin)) continue;
      if (obj.stream == videoStream_) {
        if (!videoKeySeen && !obj.key) continue;  // decoding needs a key frame first
        videoKeySeen = true;
      }
      REFERENCE_TIME t = static_cast<REFERENCE_TIME>(obj.ptsMs) * 10000 - preroll;
      if (t > stop) {
        done[static_cast<size_t>(pin)] = true;
        bool all = true;
        for (int i = 0; i < pins; ++i)
          if (PinConnected(i) && !done[static_cast<size_t>(i)]) all = false;
        if (all) break;
        continue;
      }
      IMediaSample* sample = CreateMediaSample(static_cast<long>(obj.data.size()));
      if (!sample) break;
      BYTE* p = nullptr;
      sample->GetPointer(&p);
      if (!obj.data.empty()) std::memcpy(p, obj.data.data(), obj.data.size());
      sample->SetActualDataLength(static_cast<long>(obj.data.size()));
      REFERENCE_TIME s = t - start;
      REFERENCE_TIME e = s + (obj.stream == videoStream_ && frameTime_ > 0 ? frameTime_ : 1);
      sample->SetTime(&s, &e);
      sample->SetSyncPoint(obj.key ? TRUE : FALSE);
      if (first[static_cast<size_t>(pin)]) {
        sample->SetDiscontinuity(TRUE);
        first[static_cast<size_t>(pin)] = false;
      }
      Deliver(pin, sample);
      sample->Release();
    }
  }

 private:
  void EnsureKeys() {
    std::lock_guard<std::mutex> lk(scanLock_);
    if (scanned_ || !source_) return;
    scan_ = asf::ScanKeyFrames(*source_, info_, videoStream_);
    scanned_ = true;
  }

  // The packet of the video key frame at or before `start` (0 for the
  // beginning); of the one before it when that key frame opens an open GOP and
  // the target may be one of the pictures after it in the file that are shown
  // before it (their times follow the key frame's where a file stamps decoding
  // times).
  uint64_t StartPacket(LONGLONG start) {
    if (start <= 0 || videoStream_ == 0) return 0;
    const uint64_t targetMs = static_cast<uint64_t>(start / 10000) + prerollMs_;
    const uint64_t packet = KeyFramePacket(targetMs);
    const std::optional<uint32_t> openGopMs = OpenGopKeyFrameMs(packet);
    if (!openGopMs || *openGopMs == 0) return packet;
    const uint64_t leadingMs = static_cast<uint64_t>(frameTime_ / 10000) * kMaxLeadingPictures;
    if (frameTime_ > 0 && targetMs >= *openGopMs + leadingMs) return packet;
    return KeyFramePacket(*openGopMs - 1);
  }

  // The time of the video key frame that begins in the packet when it opens an
  // open GOP.
  std::optional<uint32_t> OpenGopKeyFrameMs(uint64_t packet) {
    if (!source_) return std::nullopt;
    asf::Reader reader(*source_, info_);
    reader.Seek(packet);
    asf::MediaObject obj;
    while (reader.Next(&obj)) {
      if (obj.stream != videoStream_ || (!obj.key && obj.packet == packet)) continue;
      if (obj.packet != packet || !OpensAnOpenGop(obj.data.data(), obj.data.size())) break;
      return obj.ptsMs;
    }
    return std::nullopt;
  }

  uint64_t KeyFramePacket(uint64_t targetMs) {
    if (source_ && targetMs <= UINT32_MAX)
      if (auto packet = asf::IndexedKeyFramePacket(*source_, info_, videoStream_, static_cast<uint32_t>(targetMs)))
        return *packet;
    EnsureKeys();
    uint64_t packet = 0;
    for (const asf::KeyFrame& k : scan_.keys) {
      if (k.ptsMs > targetMs) break;
      packet = k.packet;
    }
    return packet;
  }

  std::u16string path_;
  std::unique_ptr<asf::FileSource> source_;
  asf::FileInfo info_;
  uint64_t prerollMs_ = 0;  // the preroll that the times carry
  std::vector<int> streamOfPin_;
  int videoStream_ = 0;
  REFERENCE_TIME frameTime_ = 0;
  std::mutex scanLock_;
  bool scanned_ = false;
  asf::ScanResult scan_;
};

}  // namespace

IUnknown* CreateAsfReader() { return static_cast<IBaseFilter*>(new AsfReader()); }

}  // namespace media::detail
