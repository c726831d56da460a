// The filter chain: a new "ASF Reader" per recording, the fixed links by pin
// name (the reader's picture and sound pins found by their kind), the first (or
// last) frame cued, and the dummy recording when nothing is to be shown.
#include <cstdarg>
#include <cstdio>

#include <rtl/Exception.h>
#include <rtl/SysUtils.h>
#include <win/Process.h>

#include "playback/Form1.h"
#include "playback/PlayControl.h"
#include "playback/PlayLog.h"
#include "playback/PlayNames.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"
#include "shellcore/SystemUtils.h"

HRESULT TPlayControl::SeekTo(int64_t position) {
  if (!IsDriveReady(DriveLetter) || !FMediaSeeking) return S_OK;
  LONGLONG pos = position;
  HRESULT hr = FMediaSeeking->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
  // The enlarged window's graph follows every seek.
  if (Form1) Form1->FollowSeek(position);
  return hr;
}

HRESULT TPlayControl::RenderOutputPins(IGraphBuilder* graph, IBaseFilter* source) {
  struct Link {
    IBaseFilter* from;
    const char16_t* out;
    IBaseFilter* to;
    const char16_t* in;
    const char* error;
  };
  HRESULT hr = S_OK;
  try {
    if (!IsDriveReady(DriveLetter)) return E_FAIL;
    // The reader's pins are named by the stream's kind and place in the file:
    // the first picture pin and the first sound pin, whatever comes first.
    const UnicodeString picturePin = GetPinNameByMajorType(source, PINDIR_OUTPUT, MEDIATYPE_Video);
    const Link video[] = {
        {source, picturePin.c_str(), FDataDecoder, playnames::DataDecoderIn, "ASF to Sarnette ConnectError [main]"},
        {FDataDecoder, playnames::DataDecoderOut, FVideoDecoder, playnames::DecoderIn,
         "Sarnette to FFDSHOW ConnectError[main]"},
        {FVideoDecoder, playnames::DecoderOut, FAviDecompressor, playnames::TransformIn,
         "FFDSHOW to AVICOMP ConnectError[main]"},
        {FAviDecompressor, playnames::TransformOut, FColorConverter, playnames::ConverterIn,
         "AVICOMP to COLORCNV ConnectError[main]"},
        {FColorConverter, playnames::TransformOut, FVmr9Filter, playnames::RendererIn,
         "COLORCNV to VMR ConnectError [main]"},
    };
    for (const Link& l : video) {
      hr = ConnectFiltersByName(graph, l.from, l.out, l.to, l.in, nullptr);
      if (FAILED(hr)) throw Exception(UnicodeString(l.error));
    }
    if (!FAudioRenderer) return S_OK;
    const UnicodeString soundPin = GetPinNameByMajorType(source, PINDIR_OUTPUT, MEDIATYPE_Audio);
    if (FAILED(ConnectFiltersByName(graph, source, soundPin, FAudioDecoder, playnames::DecoderIn, nullptr)))
      MyLogModule->ErrorLog("ASF to AudioDecoder ConnectError [main]");
    if (FAILED(ConnectFiltersByName(graph, FAudioDecoder, playnames::DecoderOut, FAudioRenderer,
                                    playnames::AudioRendererIn, nullptr)))
      MyLogModule->ErrorLog("AudioDecoder to Render ConnectError [main]");
    return S_OK;
  } catch (Exception& e) {
    playlog::Error("RenderOutputPins", e);
    return FAILED(hr) ? hr : E_FAIL;
  }
}

HRESULT TPlayControl::RenderWMFile(const UnicodeString& path) {
  try {
    if (!IsDriveReady(DriveLetter)) return E_FAIL;
    if (!FileExists(path)) {
      if (FMediaControl) FMediaControl->Stop();
      ReleaseSource();
      FFileLoaded = false;
      return PLAY_E_NOFILE;
    }
    if (!FMediaControl) return S_OK;
    if (FSourceFilter) {
      FMediaControl->Stop();
      ReleaseSource();
    }
    FGraphBuilder->AddSourceFilter(path.c_str(), playnames::SourceFilter, &FSourceFilter);
    // The enlarged window follows to the same file on a graph of its own, also
    // when no source could be made for the main graph.
    if (Form1 && Form1->Showing) {
      Form1->ReleaseGraph();
      Form1->OpenMediaFile(path);
    }
    if (!FSourceFilter) {
      FFileLoaded = false;
      return PLAY_E_NOSOURCE;
    }
    HRESULT hr = RenderOutputPins(FGraphBuilder, FSourceFilter);
    // Only a chain that was made plays a recording.
    FFileLoaded = SUCCEEDED(hr);
    FFrameStep = 2000000;
    return hr;
  } catch (Exception& e) {
    ReleaseSource();
    FFileLoaded = false;
    playlog::Error("RenderWMFile", e);
    return E_FAIL;
  }
}

HRESULT TPlayControl::RenderDummyFile(const UnicodeString& path) {
  try {
    if (!IsDriveReady(DriveLetter)) return E_FAIL;
    FFileLoaded = false;
    if (!FMediaControl) return S_OK;
    if (FSourceFilter) {
      FMediaControl->Stop();
      ReleaseSource();
    }
    FGraphBuilder->AddSourceFilter(path.c_str(), playnames::SourceFilter, &FSourceFilter);
    return RenderOutputPins(FGraphBuilder, FSourceFilter);
  } catch (Exception& e) {
    playlog::Error("RenderDummyFile", e);
    return E_FAIL;
  }
}

HRESULT TPlayControl::PrepareDummyMedia() {
  try {
    if (!IsDriveReady(DriveLetter) || !FMediaControl) return S_OK;
    HRESULT hr = RenderDummyFile(apppaths::DummyRecording());
    if (FAILED(hr)) return hr;
    MediaDuration = 0;
    hr = SeekTo(0);
    // The enlarged window keeps its file: sought to 0 with the main graph and
    // stopped before it.
    if (Form1) Form1->FollowStopWhenReady();
    FMediaControl->StopWhenReady();
    return hr;
  } catch (Exception& e) {
    playlog::Error("PrepareDummyMedia", e);
    return E_FAIL;
  }
}

HRESULT TPlayControl::PrepareMedia(const UnicodeString& path) {
  try {
    if (!IsDriveReady(DriveLetter) || !FMediaControl) return S_OK;
    HRESULT hr = RenderWMFile(path);
    if (FAILED(hr)) return hr;
    FMediaPrepared = true;
    MediaDuration = 0;
    if (FMediaSeeking) {
      LONGLONG duration = 0;
      if (SUCCEEDED(FMediaSeeking->GetDuration(&duration))) MediaDuration = duration;
    }
    FMediaControl->StopWhenReady();
    if (Form1) Form1->FollowStopWhenReady();
    int64_t cue = 0;
    if (FOpenAtEnd) {
      cue = MediaDuration - FFrameStep;
      if (cue < 0) cue = 0;
    }
    hr = SeekTo(cue);
    FMediaControl->StopWhenReady();
    if (Form1) Form1->FollowStopWhenReady();
    return hr;
  } catch (Exception& e) {
    playlog::Error("PrepareMedia", e);
    return E_FAIL;
  }
}

void TPlayControl::RetailOutput(const char* format, ...) {
  try {
    if (!IsDriveReady(DriveLetter)) return;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    OutputDebugStringA(buffer);
  } catch (Exception& e) {
    playlog::Error("RetailOutput", e);
  }
}
