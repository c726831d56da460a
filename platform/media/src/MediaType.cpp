// Media types and media samples.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include <media/BaseClasses.h>

// Frees the format block and releases pUnk, nulling both so that a second call does nothing; the
// GUIDs and other fields stay as they were.
void FreeMediaType(AM_MEDIA_TYPE& mt) {
  if (mt.cbFormat != 0 || mt.pbFormat) {
    CoTaskMemFree(mt.pbFormat);
    mt.cbFormat = 0;
    mt.pbFormat = nullptr;
  }
  if (mt.pUnk) {
    mt.pUnk->Release();
    mt.pUnk = nullptr;
  }
}

// The struct itself is freed with CoTaskMemFree, so it must come from CoTaskMemAlloc, as
// CreateMediaType's do. Null is ignored.
void DeleteMediaType(AM_MEDIA_TYPE* mt) {
  if (!mt) return;
  FreeMediaType(*mt);
  CoTaskMemFree(mt);
}

// Copies every field, then gives dst its own format block and its own pUnk reference. The old
// contents of dst are overwritten, not freed. On allocation failure dst keeps the header fields
// but holds no format and no pUnk, so freeing it touches nothing of src's.
HRESULT CopyMediaType(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE* src) {
  if (!dst || !src) return E_POINTER;
  *dst = *src;
  if (src->cbFormat && src->pbFormat) {
    dst->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(src->cbFormat));
    if (!dst->pbFormat) {
      dst->cbFormat = 0;
      dst->pUnk = nullptr;
      return E_OUTOFMEMORY;
    }
    std::memcpy(dst->pbFormat, src->pbFormat, src->cbFormat);
  } else {
    dst->pbFormat = nullptr;
    dst->cbFormat = 0;
  }
  if (dst->pUnk) dst->pUnk->AddRef();
  return S_OK;
}

// Returns a heap copy for DeleteMediaType, or null on null input or failure.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* src) {
  if (!src) return nullptr;
  auto* mt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (!mt) return nullptr;
  if (FAILED(CopyMediaType(mt, src))) {
    CoTaskMemFree(mt);
    return nullptr;
  }
  return mt;
}

// Puts the four-character code into Data1 of a fixed base GUID and keeps its other fields.
GUID MediaSubtypeFromFourCC(DWORD fourcc) {
  GUID g = MakeGuid("00000000-0000-0010-8000-00AA00389B71");
  g.Data1 = fourcc;
  return g;
}

// The inverse of MediaSubtypeFromFourCC: Data1 is returned only when every other field matches the
// base, and 0 otherwise.
DWORD FourCCFromMediaSubtype(REFGUID subtype) {
  GUID base = MediaSubtypeFromFourCC(0);
  GUID probe = subtype;
  probe.Data1 = 0;
  return probe == base ? subtype.Data1 : 0;
}

namespace media {

MediaType::MediaType() { std::memset(&mt_, 0, sizeof mt_); }

// If the copy fails, mt_ keeps the source's GUIDs but has no format block and no pUnk.
MediaType::MediaType(const AM_MEDIA_TYPE& mt) : MediaType() { CopyMediaType(&mt_, &mt); }

MediaType::MediaType(const MediaType& o) : MediaType() { CopyMediaType(&mt_, &o.mt_); }

MediaType& MediaType::operator=(const MediaType& o) {
  if (this != &o) *this = o.mt_;
  return *this;
}

// Copies into a temporary first, so a failed copy leaves the old value untouched and returns
// without reporting it.
MediaType& MediaType::operator=(const AM_MEDIA_TYPE& mt) {
  if (&mt == &mt_) return *this;
  AM_MEDIA_TYPE copy;
  if (FAILED(CopyMediaType(&copy, &mt))) return *this;
  FreeMediaType(mt_);
  mt_ = copy;
  return *this;
}

MediaType::~MediaType() { FreeMediaType(mt_); }

void MediaType::Clear() {
  FreeMediaType(mt_);
  std::memset(&mt_, 0, sizeof mt_);
}

// A size of 0 clears the format. The old block is freed only after the new one exists, so on
// failure it stays and false is returned.
bool MediaType::SetFormat(const void* data, size_t size) {
  BYTE* p = nullptr;
  if (size) {
    p = static_cast<BYTE*>(CoTaskMemAlloc(size));
    if (!p) return false;
    std::memcpy(p, data, size);
  }
  CoTaskMemFree(mt_.pbFormat);
  mt_.pbFormat = p;
  mt_.cbFormat = static_cast<ULONG>(size);
  return true;
}

// Null unless the format type matches and the block holds at least a full header, so callers can
// read every field.
const VIDEOINFOHEADER* MediaType::VideoInfo() const {
  if (mt_.formattype != FORMAT_VideoInfo || !mt_.pbFormat || mt_.cbFormat < sizeof(VIDEOINFOHEADER)) return nullptr;
  return reinterpret_cast<const VIDEOINFOHEADER*>(mt_.pbFormat);
}

const WAVEFORMATEX* MediaType::WaveFormat() const {
  if (mt_.formattype != FORMAT_WaveFormatEx || !mt_.pbFormat || mt_.cbFormat < sizeof(WAVEFORMATEX)) return nullptr;
  return reinterpret_cast<const WAVEFORMATEX*>(mt_.pbFormat);
}

// Compares the GUIDs and the format bytes only; pUnk, the sample size and the flags are ignored.
bool MediaType::operator==(const MediaType& o) const {
  return mt_.majortype == o.mt_.majortype && mt_.subtype == o.mt_.subtype && mt_.formattype == o.mt_.formattype &&
         mt_.cbFormat == o.mt_.cbFormat &&
         (mt_.cbFormat == 0 || std::memcmp(mt_.pbFormat, o.mt_.pbFormat, mt_.cbFormat) == 0);
}

// GUID_NULL fields in partial act as wildcards, and a null partial matches everything. Format
// bytes count only when partial has some, and the lengths must then match before the bytes are
// compared.
bool MediaTypeMatchesPartial(const AM_MEDIA_TYPE& full, const AM_MEDIA_TYPE* partial) {
  if (!partial) return true;
  if (partial->majortype != GUID_NULL && partial->majortype != full.majortype) return false;
  if (partial->subtype != GUID_NULL && partial->subtype != full.subtype) return false;
  if (partial->formattype != GUID_NULL) {
    if (partial->formattype != full.formattype) return false;
    if (partial->cbFormat &&
        (partial->cbFormat != full.cbFormat || std::memcmp(partial->pbFormat, full.pbFormat, full.cbFormat) != 0))
      return false;
  }
  return true;
}

// Truncates to capacity - 1 characters and always terminates, so capacity 4 with abcdef gives abc.
void CopyName(WCHAR* dst, size_t capacity, const std::u16string& name) {
  if (!dst || capacity == 0) return;
  size_t n = std::min(name.size(), capacity - 1);
  std::memcpy(dst, name.data(), n * sizeof(WCHAR));
  dst[n] = 0;
}

std::u16string ToU16(LPCWSTR s) {
  if (!s) return {};
  size_t n = 0;
  while (s[n]) ++n;
  return std::u16string(s, n);
}

bool IsUncompressedVideo(const GUID& subtype) {
  return subtype == MEDIASUBTYPE_RGB32 || subtype == MEDIASUBTYPE_RGB24 || subtype == MEDIASUBTYPE_I420 ||
         subtype == MEDIASUBTYPE_YV12 || subtype == MEDIASUBTYPE_NV12 || subtype == MEDIASUBTYPE_YUY2;
}

// Gives the bytes in one frame, or 0 for an unlisted subtype or a side outside 1..16384; the
// largest result, 16384 x 16384 x 4 = 2^30, fits in a 32-bit long. RGB24 rows pad to 4 bytes:
// width 5 gives (15 + 3) & ~3 = 16 bytes. 4:2:0 types add two chroma planes rounded up, so 5 x 3
// gives 15 + 2 x (3 x 2) = 27.
long UncompressedFrameSize(const GUID& subtype, int width, int height) {
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return 0;
  long w = width, h = height;
  if (subtype == MEDIASUBTYPE_RGB32) return w * h * 4;
  if (subtype == MEDIASUBTYPE_RGB24) return ((w * 3 + 3) & ~3L) * h;
  if (subtype == MEDIASUBTYPE_YUY2) return w * 2 * h;
  if (subtype == MEDIASUBTYPE_I420 || subtype == MEDIASUBTYPE_YV12 || subtype == MEDIASUBTYPE_NV12)
    return w * h + 2 * (((w + 1) / 2) * ((h + 1) / 2));
  return 0;
}

// Source and target rectangles both cover the whole picture. RGB types use BI_RGB; other subtypes
// store their FourCC at 16 bits for YUY2 and 12 bits for any other. The sample size is 0 when
// UncompressedFrameSize does not know the subtype.
MediaType MakeVideoType(const GUID& subtype, int width, int height, REFERENCE_TIME avgTimePerFrame) {
  MediaType mt;
  mt->majortype = MEDIATYPE_Video;
  mt->subtype = subtype;
  mt->formattype = FORMAT_VideoInfo;
  mt->bFixedSizeSamples = TRUE;
  mt->bTemporalCompression = FALSE;
  VIDEOINFOHEADER vih;
  std::memset(&vih, 0, sizeof vih);
  vih.rcSource = {0, 0, width, height};
  vih.rcTarget = {0, 0, width, height};
  vih.AvgTimePerFrame = avgTimePerFrame;
  vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih.bmiHeader.biWidth = width;
  vih.bmiHeader.biHeight = height;
  vih.bmiHeader.biPlanes = 1;
  if (subtype == MEDIASUBTYPE_RGB32) {
    vih.bmiHeader.biBitCount = 32;
    vih.bmiHeader.biCompression = BI_RGB;
  } else if (subtype == MEDIASUBTYPE_RGB24) {
    vih.bmiHeader.biBitCount = 24;
    vih.bmiHeader.biCompression = BI_RGB;
  } else if (subtype == MEDIASUBTYPE_YUY2) {
    vih.bmiHeader.biBitCount = 16;
    vih.bmiHeader.biCompression = FourCCFromMediaSubtype(subtype);
  } else {
    vih.bmiHeader.biBitCount = 12;
    vih.bmiHeader.biCompression = FourCCFromMediaSubtype(subtype);
  }
  long size = UncompressedFrameSize(subtype, width, height);
  vih.bmiHeader.biSizeImage = static_cast<DWORD>(size);
  mt->lSampleSize = static_cast<ULONG>(size);
  mt.SetFormat(&vih, sizeof vih);
  return mt;
}

// Block alignment is one frame across all channels: 2 channels at 16 bits give 4 bytes, and at
// 44100 Hz that is 176400 bytes per second. The sample size is one such frame.
MediaType MakePcmType(int channels, int sampleRate, int bitsPerSample) {
  MediaType mt;
  mt->majortype = MEDIATYPE_Audio;
  mt->subtype = MEDIASUBTYPE_PCM;
  mt->formattype = FORMAT_WaveFormatEx;
  mt->bFixedSizeSamples = TRUE;
  WAVEFORMATEX wf;
  std::memset(&wf, 0, sizeof wf);
  wf.wFormatTag = WAVE_FORMAT_PCM;
  wf.nChannels = static_cast<WORD>(channels);
  wf.nSamplesPerSec = static_cast<DWORD>(sampleRate);
  wf.wBitsPerSample = static_cast<WORD>(bitsPerSample);
  wf.nBlockAlign = static_cast<WORD>(channels * bitsPerSample / 8);
  wf.nAvgBytesPerSec = wf.nSamplesPerSec * wf.nBlockAlign;
  mt->lSampleSize = wf.nBlockAlign;
  mt.SetFormat(&wf, sizeof wf);
  return mt;
}

}  // namespace media

// ---------------------------------------------------------------------------
// Media sample in heap memory.

namespace {

// Large sample buffers (decoded pictures) are kept for reuse instead of going
// back to the allocator after every frame.
class BufferPool {
 public:
  // Buffers below 64 KiB bypass the pool and go straight to malloc and free.
  static constexpr size_t kMinPooled = 64 * 1024;
  // At most this many free buffers are kept; any beyond that are freed.
  static constexpr size_t kMaxKept = 16;

  // Takes the first free buffer of at least size and at most 1.5 x size, so a small request does
  // not tie up a much larger buffer. Size 100000 accepts 100000 to 150000 bytes. capacity reports
  // the real length, so the buffer returns to the pool at that size.
  BYTE* Get(size_t size, size_t* capacity) {
    if (size >= kMinPooled) {
      std::lock_guard<std::mutex> lk(m_);
      for (size_t i = 0; i < free_.size(); ++i) {
        if (free_[i].second >= size && free_[i].second <= size + size / 2) {
          BYTE* p = free_[i].first;
          *capacity = free_[i].second;
          free_.erase(free_.begin() + static_cast<long>(i));
          return p;
        }
      }
    }
    *capacity = size;
    return static_cast<BYTE*>(std::malloc(size));
  }

  void Put(BYTE* p, size_t capacity) {
    if (!p) return;
    if (capacity >= kMinPooled) {
      std::lock_guard<std::mutex> lk(m_);
      if (free_.size() < kMaxKept) {
        free_.emplace_back(p, capacity);
        return;
      }
    }
    std::free(p);
  }

  static BufferPool& Instance() {
    static BufferPool* pool = new BufferPool();  // outlives every sample
    return *pool;
  }

 private:
  std::mutex m_;
  std::vector<std::pair<BYTE*, size_t>> free_;
};

// The data buffer comes from the pool and goes back there, with its full capacity, on destruction.
// size_ is the usable length and length_ counts the valid bytes within it.
class HeapSample final : public IMediaSample, public media::ComObjectBase {
 public:
  HeapSample(BYTE* data, size_t capacity, long size) : data_(data), capacity_(capacity), size_(size), length_(size) {}
  ~HeapSample() override {
    BufferPool::Instance().Put(data_, capacity_);
    if (type_) DeleteMediaType(type_);
  }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IMediaSample) return media::GetInterface<IMediaSample>(this, ppv);
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return DoAddRef(); }
  ULONG Release() override { return DoRelease(); }

  HRESULT GetPointer(BYTE** buffer) override {
    if (!buffer) return E_POINTER;
    *buffer = data_;
    return S_OK;
  }
  long GetSize() override { return size_; }
  // Fails when no start time is set. With a start but no end, end becomes start + 1 and a success
  // code other than S_OK is returned.
  HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override {
    if (!start || !end) return E_POINTER;
    if (!hasStart_) return VFW_E_NOT_COMMITTED;
    *start = start_;
    *end = hasEnd_ ? end_ : start_ + 1;
    return hasEnd_ ? S_OK : static_cast<HRESULT>(0x00040270);  // VFW_S_NO_STOP_TIME
  }
  // A null start clears both times; an end counts only together with a start.
  HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override {
    hasStart_ = start != nullptr;
    hasEnd_ = start && end;
    if (start) start_ = *start;
    if (end) end_ = *end;
    return S_OK;
  }
  HRESULT IsSyncPoint() override { return sync_ ? S_OK : S_FALSE; }
  HRESULT SetSyncPoint(BOOL sync) override {
    sync_ = sync != 0;
    return S_OK;
  }
  HRESULT IsPreroll() override { return preroll_ ? S_OK : S_FALSE; }
  HRESULT SetPreroll(BOOL preroll) override {
    preroll_ = preroll != 0;
    return S_OK;
  }
  long GetActualDataLength() override { return length_; }
  // The valid length must lie within 0..size_.
  HRESULT SetActualDataLength(long length) override {
    if (length < 0 || length > size_) return E_INVALIDARG;
    length_ = length;
    return S_OK;
  }
  // The caller gets its own copy to free with DeleteMediaType; with no type stored it gets null
  // and S_FALSE.
  HRESULT GetMediaType(AM_MEDIA_TYPE** mt) override {
    if (!mt) return E_POINTER;
    *mt = type_ ? CreateMediaType(type_) : nullptr;
    return type_ ? (*mt ? S_OK : E_OUTOFMEMORY) : S_FALSE;
  }
  // Stores a copy, so the caller keeps its own; null clears the type.
  HRESULT SetMediaType(AM_MEDIA_TYPE* mt) override {
    if (type_) DeleteMediaType(type_);
    type_ = mt ? CreateMediaType(mt) : nullptr;
    return (mt && !type_) ? E_OUTOFMEMORY : S_OK;
  }
  HRESULT IsDiscontinuity() override { return discontinuity_ ? S_OK : S_FALSE; }
  HRESULT SetDiscontinuity(BOOL d) override {
    discontinuity_ = d != 0;
    return S_OK;
  }
  // Media times are not kept: reading them always fails, and setting them is accepted and
  // discarded.
  HRESULT GetMediaTime(LONGLONG*, LONGLONG*) override { return static_cast<HRESULT>(0x80040251u); }
  HRESULT SetMediaTime(LONGLONG*, LONGLONG*) override { return S_OK; }

 private:
  BYTE* data_;
  size_t capacity_;
  long size_;
  long length_;
  REFERENCE_TIME start_ = 0, end_ = 0;
  bool hasStart_ = false, hasEnd_ = false;
  bool sync_ = false, preroll_ = false, discontinuity_ = false;
  AM_MEDIA_TYPE* type_ = nullptr;
};

}  // namespace

// Asks the pool for 64 bytes beyond size, though GetSize and SetActualDataLength use size alone. A
// negative size or a failed allocation gives null. If the sample object cannot be made, the buffer
// goes back to the pool.
IMediaSample* CreateMediaSample(long size) {
  if (size < 0) return nullptr;
  size_t capacity = 0;
  BYTE* data = BufferPool::Instance().Get(static_cast<size_t>(size) + 64, &capacity);
  if (!data) return nullptr;
  auto* sample = new (std::nothrow) HeapSample(data, capacity, size);
  if (!sample) BufferPool::Instance().Put(data, capacity);
  return sample;
}
