// Opening a recording from the list, its telemetry request, and the seek-bar
// thumb and time text kept in step with the graph.
#include <cstdint>
#include <cstdio>

#include <rtl/Classes.h>
#include <rtl/Exception.h>
#include <win/Handles.h>

#include "dialogs/SDDlg.h"
#include "playback/GraphControl.h"
#include "playback/PlayControl.h"
#include "playback/PlayLog.h"
#include "playback/PlayMain.h"
#include "playback/SettenControl.h"
#include "recording/AsfHeader.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"
#include "shellcore/SystemUtils.h"

namespace {

// Asks the player to retry a telemetry request that the busy loader refused.
constexpr UINT WM_PLAYER_RELOAD = WM_APP + 41;

template <class List>
void MoveEarlier(List* list, int32_t ms) {
  for (int i = 0; i < list->Count(); ++i) list->Item(i)->m_Time -= ms;
}

}  // namespace

void TPlayControl::RequestTelemetry() {
  if (!FDataLoad || !FAsfFileInfo) return;
  FTelemetryAwaited = true;
  // While the loader serves an older recording this one waits for its answer.
  FLoadPending = !FDataLoad->NotifyLoadGInfo(FAsfFileInfo, Handle);
}

void TPlayControl::OnGInfoAnswer(bool loaded, LPARAM requestId) {
  // An answer for a recording that was replaced meanwhile is not this one's.
  if (FDataLoad && FDataLoad->IsCurrentAnswer(requestId) && !FLoadPending) {
    if (loaded) AlignRecordTimes();
    FTelemetryAwaited = false;
    if (loaded) OnGInfoLoadEnd();
  }
  if (FLoadPending) PostMessage(Handle, WM_PLAYER_RELOAD, 0, 0);
}

void TPlayControl::AlignRecordTimes() {
  if (!FAsfFileInfo || FPrerollMs == 0) return;
  TAsfFileInfo* info = FAsfFileInfo;
  MoveEarlier(info->m_GpsInfoList, FPrerollMs);
  MoveEarlier(info->m_GSensorInfoList, FPrerollMs);
  MoveEarlier(info->m_SpcntInfoList, FPrerollMs);
  MoveEarlier(info->m_EncntInfoList, FPrerollMs);
  MoveEarlier(info->m_PinInfoList, FPrerollMs);
  MoveEarlier(info->m_IdInfoList, FPrerollMs);
  MoveEarlier(info->m_MaxspTripInfoList, FPrerollMs);
  MoveEarlier(info->m_EventInfoList, FPrerollMs);
}

bool TPlayControl::PlayFile(bool) {
  try {
    if (!IsDriveReady(DriveLetter)) return false;
    playmain::StopPositionSync();
    FAsfFileInfo->m_Loaded = false;
    // The lamps start again with the new recording's records.
    if (SettenControl) SettenControl->ResetLamps();
    FAsfFileInfo->m_FileName = ListPlayFilePath();
    // The records move with the pictures' times (0 when the header cannot be
    // read: every time then counts from the start, as the recorder's do).
    FPrerollMs = static_cast<int32_t>(asfheader::ReadHeader(ListPlayFilePath()).Preroll());
    RequestTelemetry();

    HRESULT hr = PrepareMedia(ListPlayFilePath());
    // The old chain is stopped: an end it left queued is not this recording's.
    DropGraphEvents();
    FCompleteHandled = false;
    if (FAILED(hr)) {
      PrepareDummyMedia();
      if (FMediaControl) {
        ImageStopClick(nullptr);
        playmain::SetPlayButtonHint(u"再生");
      }
      if (hr == PLAY_E_NOFILE) {
        SDDlg->ShowMsg(MsgNoAsfFile);
        MyLogModule->ErrorLog(AnsiString("ASF file is not existing:") + AnsiString(ListPlayFilePath()));
      } else if (hr == PLAY_E_NOSOURCE) {
        SDDlg->ShowMsg(MsgCannotPlay);
        MyLogModule->ErrorLog("TPlayControl::PlayFile ErrorCode: 00");
      } else {
        SDDlg->ShowMsg(MsgCannotPlayFile);
        MyLogModule->ErrorLog("TPlayControl::PlayFile ErrorCode: 01");
      }
      FOpenAtEnd = false;
      FSteppedPastEnd = false;
      return false;
    }
    playmain::EnableTrackBar();
    TimerSpeed->Interval = static_cast<unsigned>(FFrameStep / 10000);
    ConfigureSeekbar();
    int state = PlayState;
    if (FSteppedPastEnd) {
      FSteppedPastEnd = false;
      if (FPlaySpeed == 1.0f) return true;
    }
    if (FOpenAtEnd) {
      FOpenAtEnd = false;
      return true;
    }
    if (state == kPlayPaused || state == kPlayRunning) {
      FNotPlaying = true;
      ImagePlayClick(nullptr);
      playmain::SetPlayButtonHint(u"一時停止");
    }
    return true;
  } catch (Exception& e) {
    playlog::Error("PlayFile", e);
    return false;
  }
}

void TPlayControl::ConfigureSeekbar() {
  try {
    if (!IsDriveReady(DriveLetter)) return;
    MediaDuration = 0;
    LONGLONG duration = 0;
    if (FMediaSeeking && SUCCEEDED(FMediaSeeking->GetDuration(&duration))) {
      MediaDuration = duration;
      FTotalSeconds = MediaDuration / 10000000;
      playmain::SetTrackScale(MediaDuration);
    }
    FTotalTimeText = ListHasSelection() ? ListSelectedLength() : UnicodeString(u"00:00:01");
    FLastTrackPos = -1;
    if (FOpenAtEnd) {
      playmain::SetTrackPos(1.0);
      FPlayTimeLabel->Caption = FTotalTimeText + u"/" + FTotalTimeText;
    } else {
      playmain::SetTrackPos(0.0);
      FPlayTimeLabel->Caption = UnicodeString(u"00:00:00/") + FTotalTimeText;
    }
  } catch (Exception& e) {
    playlog::Error("ConfigureSeekbar", e);
  }
}

void TPlayControl::ReadMediaPosition() {
  try {
    if (!IsDriveReady(DriveLetter) || !FMediaSeeking || !FSourceFilter) return;
    LONGLONG pos = 0;
    if (FAILED(FMediaSeeking->GetCurrentPosition(&pos))) return;
    playmain::SetTrackPos(MediaDuration != 0 ? static_cast<double>(pos) / static_cast<double>(MediaDuration) : 0.0);
    UpdatePosition(pos);
  } catch (Exception& e) {
    playlog::Error("ReadMediaPosition", e);
  }
}

void TPlayControl::UpdatePosition(int64_t position) {
  try {
    if (!IsDriveReady(DriveLetter)) return;
    int64_t t = playmain::GetTrackPos();
    if (t == FLastTrackPos) return;
    FLastTrackPos = t;
    char text[48] = "00:00:00/";
    if (MediaDuration != 0) {
      int64_t s = position / 10000000;
      if (s > FTotalSeconds) s = FTotalSeconds;
      if (s < 0) s = 0;
      std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld/", static_cast<long long>(s / 3600),
                    static_cast<long long>((s % 3600) / 60), static_cast<long long>(s % 60));
    }
    FPlayTimeLabel->Caption = UnicodeString(text) + FTotalTimeText;
  } catch (Exception& e) {
    playlog::Error("UpdatePosition", e);
  }
}

void TPlayControl::OnGInfoLoadEnd() {
  try {
    if (!playmain::Exists()) return;
    playmain::StartPositionSync();
    if (GraphControl) GraphControl->SetGraphData(FAsfFileInfo);
  } catch (Exception& e) {
    playlog::Error("OnGInfoLoadEnd", e);
  }
}

// A refused telemetry request is asked again once the loader has answered.
void TPlayControl::RetryTelemetry() {
  if (!FLoadPending) return;
  // The loader takes requests again right after its answer has been handled.
  for (int attempt = 0; attempt < 200 && FLoadPending; ++attempt) {
    RequestTelemetry();
    if (FLoadPending) Sleep(1);
  }
}

UINT TPlayControl::ReloadMessage() { return WM_PLAYER_RELOAD; }
