// The player's construction and destruction and the building of its one graph:
// registration program, stock and registered filters, windowless renderer,
// data-decoder library and the start-up proof with the dummy recording.
#include <cstring>

#include <media/DShow.h>
#include <rtl/Exception.h>
#include <rtl/IniFiles.h>
#include <rtl/SysUtils.h>
#include <win/Handles.h>
#include <win/Install.h>
#include <win/Process.h>
#include <win/RegistryApi.h>

#include "playback/DataDecoderInit.h"
#include "playback/PlayControl.h"
#include "playback/PlayMain.h"
#include "playback/PlayNames.h"
#include "playback/RegistrationProgram.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"
#include "shellcore/SystemUtils.h"
#include "shellcore/ViewerIni.h"

// Global state shared by the player files. DisplayMode starts at 4, which ShowChanel treats as the
// whole frame.
TPlayControl* PlayControl = nullptr;
int PlayState = kPlayStopped;
int64_t MediaDuration = 0;
int DisplayMode = 4;

namespace {

// The decoding password as the player hands it to the data decoder.
char DecodePassBuffer[8] = {};
int DecodePassLength = 0;
// Builds the start-up error text around an error number such as u"1003".
UnicodeString ErrorNumberText(const char16_t* number) {
  return UnicodeString(u"ビューワ初期化に失敗しました。【ｴﾗｰ番号：") + number + u"】";
}

// Start-up errors go to the log module's message log at level 3.
void ShowStartupError(const UnicodeString& text) { MyLogModule->MessageLog(AnsiString(text), 3); }

// Asks the application to end; the message loop takes the request later.
void EndApplication() { Application->Terminate(); }

// Releases a COM member and nulls it, so a second call on the same member does nothing.
template <class T>
void ReleaseMember(T*& member) {
  if (member) member->Release();
  member = nullptr;
}

}  // namespace

// Builds the form, its panels and its timers in code, and docks the form into the main window's
// video panel. It then creates the telemetry loader and the file info, and builds the graph.
TPlayControl::TPlayControl(TComponent* owner) : TForm(owner) {
  // The form: 640 x 504, no border, black; the picture panel inside a black one.
  BorderStyle = bsNone;
  Color = clBlack;
  ClientWidth = 640;
  ClientHeight = 504;
  Font->Name = "Tahoma";
  Font->Height = -11;
  Panel1 = new TPanel(this);
  Panel1->Name = "Panel1";
  Panel1->Parent = this;
  Panel1->Align = alClient;
  Panel1->BevelOuter = bvNone;
  Panel1->Color = clBlack;
  Panel1->ShowCaption = false;
  Panel9 = new TPanel(this);
  Panel9->Name = "Panel9";
  Panel9->Parent = Panel1;
  Panel9->Align = alClient;
  Panel9->BevelOuter = bvNone;
  Panel9->Color = clBlack;
  Panel9->ShowCaption = false;
  Panel9->OnDblClick = Method(this, &TPlayControl::Panel9DblClick);
  Timer1 = new TTimer(this);
  Timer1->Enabled = false;
  Timer1->Interval = 100;
  Timer1->OnTimer = Method(this, &TPlayControl::Timer1Timer);
  TimerSpeed = new TTimer(this);
  TimerSpeed->Enabled = false;
  // TTimer intervals are in milliseconds, so FFrameStep is divided by 10000; for example, 333333
  // gives 33.
  TimerSpeed->Interval = FFrameStep / 10000;
  TimerSpeed->OnTimer = Method(this, &TPlayControl::TimerSpeedTimer);
  TimerRefresh = new TTimer(this);
  TimerRefresh->Enabled = false;
  PrintDialog1 = new TPrintDialog(this);
  OnCreate = Method(this, &TPlayControl::FormCreate);
  OnPaint = Method(this, &TPlayControl::FormPaint);

  FTotalTimeText = u"";
  MyLogModule->DebugLog("TPlayControl::TPlayControl() START");
  FNotPlaying = true;
  ManualDock(playmain::VideoPanel(), nullptr, alClient);
  playmain::ConnectPlayer();
  try {
    FPlayTimeLabel = playmain::PlayTimeLabel();
    FDataLoad = new TDataLoad();
    FAsfFileInfo = new TAsfFileInfo();
    IninGraph();
  } catch (Exception& e) {
    LogHandlerFailure("TPlayControl::TPlayControl", e);
  }
}

// Tears down the graph before the loader and the info objects. It clears the global PlayControl
// only when that still points to this form.
TPlayControl::~TPlayControl() {
  MyLogModule->DebugLog("-----------------TPlayControl::~TPlayControl START----------");
  FreeGraph();
  // The graph's own threads wind down before the loader goes.
  Sleep(100);
  // The loader's worker ends with it; an answer on its way is handled first.
  delete FDataLoad;
  FDataLoad = nullptr;
  delete FAsfFileInfo;
  FAsfFileInfo = nullptr;
  MyLogModule->DebugLog("-----------------TPlayControl::~TPlayControl END ----------");
  if (PlayControl == this) PlayControl = nullptr;
}

// Blocks until the registration program exits. It uses the handle of a copy started earlier if one
// was taken, and otherwise launches the program now; the handle is closed after the wait.
void TPlayControl::StartRegistrationProgram() {
  // Started at the program's entry, so that it ran beside the start-up (once,
  // also when that start failed), or now.
  HANDLE process = nullptr;
  if (!TakeEarlyRegistrationProgram(process)) process = LaunchRegistrationProgram();
  if (process) {
    WaitForSingleObject(process, INFINITE);
    CloseHandle(process);
  }
}

void TPlayControl::LoadDataDecoderLibrary() { InitDataDecoder(DecodePassBuffer, DecodePassLength); }

// Builds the graph in a fixed order: registration program, COM, graph builder, a Direct3D check,
// decoders, audio renderer, stock filters, windowless renderer, control interfaces, data decoder,
// and a test connection. If the video decoder or the test connection fails, the graph is freed and
// RestartViewer is tried, with an error shown only if that fails. Failures of the stock filters,
// the renderer or the event interface show an error and end the application. Audio failures are
// only logged.
void TPlayControl::IninGraph() {
  try {
    FWindowlessControl = nullptr;
    FBasicVideo = nullptr;
    MyLogModule->DebugLog("-----------------TPlayControl::IninGraph START----------");

    StartRegistrationProgram();

    // A failed CoInitialize is reported, but building continues.
    if (FAILED(CoInitialize(nullptr)))
      ShowStartupError(u"DirctShowがインストールされていない可能性があります。【ｴﾗｰ番号：0004】");

    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&FGraphBuilder)))) {
      FGraphBuilder = nullptr;
      ShowStartupError(u"DirctShowがインストールされていない可能性があります。【ｴﾗｰ番号：0005】");
    }
    MyLogModule->DebugLog("1) DirectX Initialize --> Executed");

    // A throwaway VMR9 instance tests that the renderer can be created at all. It is released at
    // once; the renderer actually used comes from InitializeWindowlessVMR.
    IBaseFilter* probe = nullptr;
    if (FAILED(CoCreateInstance(CLSID_VideoMixingRenderer9, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&probe)))) {
      ShowStartupError(u"Dirct3Dがサポートされていません。【ｴﾗｰ番号：0006】");
      EndApplication();
      return;
    }
    probe->Release();

    if (!AddFilterFromFriendlyName(FGraphBuilder, &FVideoDecoder, playnames::VideoDecoder)) {
      MyLogModule->ErrorLog("2) ffdshow Video Decoder Initialize --> ERROR");
      FreeGraph();
      if (!RestartViewer()) {
        ShowStartupError(ErrorNumberText(u"1003"));
        EndApplication();
      }
      return;
    }
    MyLogModule->DebugLog("2) ffdshow Video Decoder Initialize --> Executed");

    if (!AddFilterFromFriendlyName(FGraphBuilder, &FAudioDecoder, playnames::AudioDecoder))
      MyLogModule->ErrorLog("ffdshow Audio Decoder Initialize Error");
    MyLogModule->DebugLog("3) ffdshow AudioDecoder Initialize --> Executed");

    // Reaching here without a graph builder throws into the handler below, which frees the graph
    // and ends the application.
    if (!FGraphBuilder) throw Exception(UnicodeString(u"No filter graph."));

    if (FAILED(CoCreateInstance(CLSID_DSoundRender, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&FAudioRenderer)))) {
      FAudioRenderer = nullptr;
      MyLogModule->ErrorLog("DirectSound Initialize Error");
    }
    if (!FAudioRenderer || FAILED(FGraphBuilder->AddFilter(FAudioRenderer, playnames::AudioRenderer))) {
      MyLogModule->ErrorLog("DirectSound Initialize Error (AddFilter)");
      // A renderer outside the graph would never be connected.
      if (FAudioRenderer) FAudioRenderer->Release();
      FAudioRenderer = nullptr;
    }
    MyLogModule->DebugLog("4) DirectSoundRenderer Initialize --> Executed");

    // One row per stock filter: its class, the member that receives it, its graph name, the error
    // numbers for failed creation and failed adding, and the log line on success.
    struct Stock {
      REFCLSID clsid;
      IBaseFilter** member;
      const char16_t* name;
      const char16_t* createError;
      const char16_t* addError;
      const char* done;
    };
    const Stock stock[] = {
        {CLSID_InfTee, &FInfTee, playnames::InfTee, u"1005", u"1006", "5) InfTee Initialize --> Executed"},
        {CLSID_AVIDec, &FAviDecompressor, playnames::AviDecompressor, u"1007", u"1008",
         "6) AVI-Decompresser Initialize --> Executed"},
        {CLSID_Colour, &FColorConverter, playnames::ColorConverter, u"1009", u"1010",
         "7) Colour Initialize --> Executed"},
    };
    for (const Stock& s : stock) {
      // Creation writes straight into the member through s.member, so the member holds the filter
      // even when adding it later fails.
      if (FAILED(CoCreateInstance(s.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  reinterpret_cast<void**>(s.member)))) {
        *s.member = nullptr;
        ShowStartupError(ErrorNumberText(s.createError));
        EndApplication();
        return;
      }
      if (FAILED(FGraphBuilder->AddFilter(*s.member, s.name))) {
        ShowStartupError(ErrorNumberText(s.addError));
        EndApplication();
        return;
      }
      MyLogModule->DebugLog(s.done);
    }

    // The renderer draws into Panel9's window, the same handle that PaintVideo repaints and that
    // ShowChanel positions the picture in.
    if (FAILED(InitializeWindowlessVMR(FGraphBuilder, &FVmr9Filter, &FWindowlessControl, Panel9->Handle))) {
      ShowStartupError(ErrorNumberText(u"1011"));
      EndApplication();
      return;
    }
    MyLogModule->DebugLog("8) VMR9 Initialize --> Executed");

    // These results are not checked here. Under COM rules a failed query leaves the member null,
    // and later code tests these members before use.
    FGraphBuilder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&FMediaControl));
    FGraphBuilder->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&FMediaSeeking));
    FGraphBuilder->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&FBasicVideo));
    FGraphBuilder->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&FBasicAudio));
    FGraphBuilder->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&FMediaEvent));
    FGraphBuilder->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&FMediaPosition));
    // Graph events reach this form as WM_GRAPHNOTIFY. Without that link the application ends.
    if (!FMediaEvent ||
        FAILED(FMediaEvent->SetNotifyWindow(reinterpret_cast<OAHWND>(GetHandle()), WM_GRAPHNOTIFY, 0))) {
      ShowStartupError(ErrorNumberText(u"1012"));
      EndApplication();
      return;
    }
    MyLogModule->DebugLog("9) IMediaEventEx Initialize --> Executed");
    // In IBasicAudio, 0 means no attenuation, the loudest setting.
    if (FBasicAudio) FBasicAudio->put_Volume(0);

    // A missing data decoder is only logged, and building goes on.
    if (!AddFilterFromFriendlyName(FGraphBuilder, &FDataDecoder, playnames::DataDecoder))
      MyLogModule->MessageLog("Corvalener DataDecoder Pin Initialize Error", 3);

    LoadDataDecoderLibrary();
    MyLogModule->DebugLog("10) Corvalener Infinite Pin Tee --> Executed");

    // The dummy recording's connection tests the decoder chain; success resets the restart count.
    if (TestPinConnect()) {
      ResetRestartCount();
      MyLogModule->DebugLog("-----------------TPlayControl::IninGraph END----------");
    } else {
      MyLogModule->ErrorLog("10) TestPinConnect --> ERROR");
      FreeGraph();
      if (!RestartViewer()) {
        ShowStartupError(ErrorNumberText(u"1013"));
        EndApplication();
      }
    }
  } catch (Exception& e) {
    FreeGraph();
    ShowStartupError(UnicodeString(u"アプリ初期化に失敗しました。プログラムを終了します【ｴﾗｰ番号：0008】。ERROR: ") +
                     e.Message);
    MyLogModule->DebugLog("-----------------TPlayControl::IninGraph END----------");
    EndApplication();
  }
}

// Adds the dummy recording as the source, looks up its video output pin by media type, and
// connects that pin to the video decoder's input; a non-negative result counts as success. The
// source is removed and released after the test. Without a media control the method returns false.
bool TPlayControl::TestPinConnect() {
  if (!FMediaControl) return false;
  try {
    FGraphBuilder->AddSourceFilter(apppaths::DummyRecording().c_str(), playnames::SourceFilter, &FSourceFilter);
    const UnicodeString picturePin = GetPinNameByMajorType(FSourceFilter, PINDIR_OUTPUT, MEDIATYPE_Video);
    bool ok = ConnectFiltersByName(FGraphBuilder, FSourceFilter, picturePin, FVideoDecoder, playnames::DecoderIn,
                                   nullptr) >= 0;
    ReleaseSource();
    return ok;
  } catch (Exception& e) {
    LogHandlerFailure("TPlayControl::TestPinConnect", e);
    return false;
  }
}

// Takes the source out of the graph before releasing it, and does nothing when there is no source.
void TPlayControl::ReleaseSource() {
  if (!FSourceFilter) return;
  if (FGraphBuilder) FGraphBuilder->RemoveFilter(FSourceFilter);
  FSourceFilter->Release();
  FSourceFilter = nullptr;
}

// Stops the timers first so that no tick runs against interfaces being released, then stops the
// graph. It detaches the event window so that no WM_GRAPHNOTIFY follows, and releases each member
// through ReleaseMember. It returns the SetNotifyWindow result, S_OK without an event interface,
// or E_FAIL after a logged exception. A second call finds null members.
HRESULT TPlayControl::FreeGraph() {
  try {
    MyLogModule->DebugLog("-----------------TPlayControl::FreeGraph START----------");
    TimerRefresh->Enabled = false;
    Timer1->Enabled = false;
    TimerSpeed->Enabled = false;
    // Released also when the drive has gone: the graph's threads must not
    // outlive the player.
    if (FMediaControl) {
      // With the drive present, StopMedia does the stop along with its bookkeeping; otherwise the
      // graph is stopped directly.
      if (IsDriveReady(DriveLetter))
        StopMedia();
      else
        FMediaControl->Stop();
      // A graph stopped directly (no state bookkeeping) is stopped all the same.
      FMediaControl->Stop();
    }
    HRESULT hr = S_OK;
    if (FMediaEvent) hr = FMediaEvent->SetNotifyWindow(0, 0, 0);
    // The source leaves the graph first, so that the graph's release ends its thread.
    if (FSourceFilter && FGraphBuilder) FGraphBuilder->RemoveFilter(FSourceFilter);
    ReleaseMember(FMediaControl);
    ReleaseMember(FMediaSeeking);
    ReleaseMember(FWindowlessControl);
    ReleaseMember(FBasicVideo);
    ReleaseMember(FBasicAudio);
    ReleaseMember(FMediaEvent);
    ReleaseMember(FVideoDecoder);
    ReleaseMember(FAudioDecoder);
    ReleaseMember(FSourceFilter);
    ReleaseMember(FAudioRenderer);
    ReleaseMember(FInfTee);
    ReleaseMember(FAviDecompressor);
    ReleaseMember(FColorConverter);
    ReleaseMember(FGraphBuilder);
    ReleaseMember(FMediaPosition);
    ReleaseMember(FVmr9Filter);
    ReleaseMember(FDataDecoder);
    MyLogModule->DebugLog("-----------------TPlayControl::FreeGraph END----------");
    return hr;
  } catch (Exception& e) {
    LogHandlerFailure("TPlayControl::FreeGraph", e);
    return E_FAIL;
  }
}
