// Small filters for graph tests: a source of numbered RGB32 frames.
#pragma once

#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include <media/BaseClasses.h>

namespace mediatest {

// CLSID of the test source (not registered anywhere).
constexpr CLSID CLSID_TestSource = MakeGuid("0D3B7A51-1C2E-4F60-9A7B-2E5C8D9F1A01");

// Pushes `frames` RGB32 frames of w x h, one every `frameTime`; every byte of
// frame n is n % 256 and the first four bytes hold n. Seeking starts at the
// frame that covers the position. startDelayMs: how long the stream takes to
// start after every start or seek (a slow reader or decoder); SetBeforeFrame:
// a function that runs on the streaming thread before each frame goes out.
class FrameSource final : public media::SourceFilter {
 public:
  FrameSource(int frames, int w = 32, int h = 24, REFERENCE_TIME frameTime = 1000000)
      : media::SourceFilter(CLSID_TestSource), frames_(frames), w_(w), h_(h), frameTime_(frameTime) {
    AddPin(u"Out", {media::MakeVideoType(MEDIASUBTYPE_RGB32, w, h, frameTime)});
    SetDuration(frames * frameTime);
  }
  ~FrameSource() override { EndStreaming(); }

  int startDelayMs = 0;

  void SetBeforeFrame(std::function<void(int frame)> f) {
    std::lock_guard<std::mutex> lk(hookLock_);
    beforeFrame_ = std::move(f);
  }

  static int FrameNumber(const uint8_t* pixels) {
    int n;
    std::memcpy(&n, pixels, 4);
    return n;
  }

 protected:
  void StreamLoop(LONGLONG start, LONGLONG stop) override {
    for (int waited = 0; waited < startDelayMs && !ShouldStop(); waited += 5)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (int n = static_cast<int>(start / frameTime_); n < frames_ && !ShouldStop(); ++n) {
      REFERENCE_TIME s = n * frameTime_;
      if (s > stop) break;
      std::function<void(int)> before;
      {
        std::lock_guard<std::mutex> lk(hookLock_);
        before = beforeFrame_;
      }
      if (before) before(n);
      long size = static_cast<long>(w_) * h_ * 4;
      IMediaSample* sample = CreateMediaSample(size);
      BYTE* p = nullptr;
      sample->GetPointer(&p);
      std::memset(p, n % 256, static_cast<size_t>(size));
      std::memcpy(p, &n, 4);
      REFERENCE_TIME rs = s - start, re = rs + frameTime_;
      sample->SetTime(&rs, &re);
      sample->SetSyncPoint(TRUE);
      Deliver(0, sample);
      sample->Release();
    }
  }

 private:
  int frames_, w_, h_;
  REFERENCE_TIME frameTime_;
  std::mutex hookLock_;
  std::function<void(int)> beforeFrame_;
};

}  // namespace mediatest
