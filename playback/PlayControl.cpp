// The player form's construction, its globals and the stubs of the routines
// still to come.
#include "playback/PlayControl.h"

// The single player instance, null until assigned.
TPlayControl* PlayControl = nullptr;
// Starts as kPlayStopped; RunMedia, PauseMedia and StopMedia as defined here never write it.
int PlayState = 0;
int64_t MediaDuration = 0;
// Starts at 4, the whole frame; ShowChanel as defined here never changes it.
int DisplayMode = 4;

HRESULT ConnectFiltersByName(IGraphBuilder*, IBaseFilter*, const UnicodeString&, IBaseFilter*, const UnicodeString&,
                             const AM_MEDIA_TYPE*) {
  // Every link reports E_NOTIMPL, so a caller's FAILED check always takes its failure branch.
  return E_NOTIMPL;
}

// Panel9 is a child of Panel1, which is the form's child. The three timers are created disabled,
// so none fires until something enables it.
TPlayControl::TPlayControl(TComponent* owner) : TForm(owner) {
  Panel1 = new TPanel(this);
  Panel1->Parent = this;
  Panel9 = new TPanel(Panel1);
  Panel9->Parent = Panel1;
  Timer1 = new TTimer(this);
  Timer1->Enabled = false;
  TimerSpeed = new TTimer(this);
  TimerSpeed->Enabled = false;
  TimerRefresh = new TTimer(this);
  TimerRefresh->Enabled = false;
  // Owned by the form and freed with it, as are the panels and timers; the defaulted destructor
  // adds nothing.
  PrintDialog1 = new TPrintDialog(this);
}
TPlayControl::~TPlayControl() = default;
void TPlayControl::FormCreate(TObject*) {}
void TPlayControl::FormPaint(TObject*) {}
void TPlayControl::Panel9DblClick(TObject*) {}
// Every message goes to TForm::Dispatch, so WM_GRAPHNOTIFY and WM_VIDEO_REPAINT get no
// player-specific handling.
void TPlayControl::Dispatch(TMessage& m) { TForm::Dispatch(m); }
// 0 means not found; filter is left untouched.
int TPlayControl::AddFilterFromFriendlyName(IGraphBuilder*, IBaseFilter**, const UnicodeString&) { return 0; }
HRESULT TPlayControl::InitializeWindowlessVMR(IGraphBuilder*, IBaseFilter**, IVMRWindowlessControl9**, HWND) { return E_NOTIMPL; }
HRESULT TPlayControl::GetPinByName(IBaseFilter*, const UnicodeString&, PIN_DIRECTION, IPin**) { return E_NOTIMPL; }
HRESULT TPlayControl::RenderWMFile(const UnicodeString&) { return E_NOTIMPL; }
HRESULT TPlayControl::RenderOutputPins(IGraphBuilder*, IBaseFilter*) { return E_NOTIMPL; }
HRESULT TPlayControl::RenderDummyFile(const UnicodeString&) { return E_NOTIMPL; }
// Both preparations report S_OK without touching the graph, MediaDuration or FMediaPrepared.
HRESULT TPlayControl::PrepareDummyMedia() { return S_OK; }
HRESULT TPlayControl::PrepareMedia(const UnicodeString&) { return S_OK; }
bool TPlayControl::TestPinConnect() { return false; }
HRESULT TPlayControl::FreeGraph() { return S_OK; }
void TPlayControl::RetailOutput(const char*, ...) {}
HRESULT TPlayControl::RunMedia() { return E_NOTIMPL; }
HRESULT TPlayControl::PauseMedia() { return E_NOTIMPL; }
HRESULT TPlayControl::StopMedia() { return E_NOTIMPL; }
void TPlayControl::ImagePlayClick(TObject*) {}
void TPlayControl::ImageStopClick(TObject*) {}
void TPlayControl::Timer1Timer(TObject*) {}
// Always false, so no recording is reported as cued.
bool TPlayControl::PlayFile(bool) { return false; }
void TPlayControl::ConfigureSeekbar() {}
void TPlayControl::ReadMediaPosition() {}
void TPlayControl::UpdatePosition(int64_t) {}
void TPlayControl::OnGInfoLoadEnd() {}
void TPlayControl::HandleTrackbar(int64_t) {}
void TPlayControl::ImageComaPreClick(TObject*) {}
void TPlayControl::ImageComaNextClick(TObject*) {}
void TPlayControl::PlayPrevFrame() {}
void TPlayControl::PlayNextFrame(bool) {}
void TPlayControl::ImageSpeedUpClick(TObject*) {}
void TPlayControl::ImageSpeedDownClick(TObject*) {}
void TPlayControl::ImageSpeedNoneClick(TObject*) {}
void TPlayControl::ChangePlaySpeed(float) {}
void TPlayControl::TimerSpeedTimer(TObject*) {}
void TPlayControl::RePositions() {}
void TPlayControl::ShowChanel(int) {}
void TPlayControl::AdjustLayout() {}
void TPlayControl::OnVideoRepaint() {}
void TPlayControl::PaintVideo() {}
void TPlayControl::EnableZoomButtons(bool) {}
bool TPlayControl::SaveBMP(const UnicodeString&) { return false; }
bool TPlayControl::SaveBmpForKYT(TJPEGImage*) { return false; }
// Returns FVolume, which stays 0 because SetVolume returns false without writing it.
int TPlayControl::GetVolume() { return FVolume; }
bool TPlayControl::SetVolume(int) { return false; }
int TPlayControl::InitMasterVolumeControl() { return 0; }
bool TPlayControl::IGetMasterVolume(int*) { return false; }
