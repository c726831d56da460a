// The AVI export: each checked recording is unscrambled into a private
// temporary folder and converted by the outside converter into
// <target>/AVI_YYYYMMDD/<name>.AVI.
//
// The converter (the system's ffmpeg program behind the application folder's
// link "ffdshow/ffmpeg") is started by absolute path with an argument list,
// hidden, its output drained while the window keeps handling messages. A row
// counts as converted only when its copy holds a whole picture, the converter
// ended with status 0, its AVI holds no more pictures than the recording plays
// (and one more; AviHoldsWhatPlays) and its output replaced the target; until
// then the converter writes a hidden partial file beside the target, so an
// existing output is replaced only by a finished conversion. The stop button
// kills the converter and removes its partial output. The temporary folder goes
// on every way out; the converter dies with the viewer however the viewer ends,
// and what a killed viewer left behind goes at the next start or the next write
// of that output.
// The recordings are read as the card holds them, never through a link, and
// nothing below the chosen folder is reached through one: a day folder or an
// output that is a link ends the run with message 10, writing nothing there.
//
// The AVI holds what the player shows: the picture stream's pictures (the
// header's first video stream, whatever its number), each at its time, at the
// recording's own rate (fileops::ConverterFrameRate: 30000/1001 given as it
// is), a single picture for one frame of it; pictures stored out of the order
// they are shown in (B-frames) one after another at that rate; a recording cut
// short gives every whole picture before the cut; a header number that the
// player takes otherwise than it is stored reaches the converter as the player
// takes it (the unscrambler's copy carries it). A recording without a whole
// picture, or whose copy could not be read or written, fails its row.
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include <rtl/Classes.h>
#include <rtl/Exception.h>
#include <rtl/SysUtils.h>
#include <vcl/Dialogs.h>
#include <vcl/Forms.h>
#include <win/Drives.h>
#include <win/Files.h>
#include <win/Handles.h>
#include <win/Process.h>

#include "dialogs/ProgForm.h"
#include "dialogs/SDDlg.h"
#include "recording/AsfFileEncode.h"
#include "recording/AsfHeader.h"
#include "recording/PictureOrder.h"
#include "recordlist/FileOps.h"
#include "recordlist/ListControl.h"
#include "shellcore/Globals.h"
#include "shellcore/HoldPoints.h"
#include "shellcore/MyLogModule.h"
#include "shellcore/SystemUtils.h"

namespace {

const char16_t* const AviFolderCaption = u"AVIファイル保存先フォルダを選択";
const char16_t* const AviTitle = u"AVI変換中....";
const char16_t* const AviFailedText = u"AVIファイルの作成が失敗しました。";
const char16_t* const AviFailedDetail = u" エラー:";
const char16_t* const ConverterName = u"/ffmpeg";
const char16_t* const TempCopyExtension = u".ASF";
const char16_t* const OutputExtension = u".AVI";
constexpr DWORD ConverterPollMs = 20;
constexpr int DrainBytes = 1024;

// The private temporary folder of one run, removed with everything in it on
// every way the run ends.
class TempFolder {
 public:
  TempFolder() {
    const UnicodeString parent = fileops::ConverterTempParent();
    if (!parent.IsEmpty()) path_ = CreatePrivateTempFolder(parent, fileops::ConverterTempPrefix);
  }
  ~TempFolder() {
    if (!path_.IsEmpty()) DeleteFolderTree(path_);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const UnicodeString& Path() const { return path_; }

 private:
  UnicodeString path_;
};

// Handles of one converter run, closed on every way out.
struct ConverterHandles {
  HANDLE outRead = nullptr, outWrite = nullptr, inRead = nullptr, inWrite = nullptr;
  PROCESS_INFORMATION process{};
  ~ConverterHandles() {
    if (process.hProcess) {
      DWORD code = 0;
      if (GetExitCodeProcess(process.hProcess, &code) && code == STILL_ACTIVE) TerminateProcess(process.hProcess, 1);
    }
    for (HANDLE h : {outRead, outWrite, inRead, inWrite, process.hProcess, process.hThread})
      if (h) CloseHandle(h);
  }
  static void Close(HANDLE& h) {
    if (h) CloseHandle(h);
    h = nullptr;
  }
};

// Whether the unscrambler's copy can go to the converter: done, cut short
// (ending with the whole payloads of its last packet) or with damaged packets
// (walked past). A read, seek or close failure (a packet of the copy that could
// not be read) fails the row.
bool ConvertibleCopy(int unscrambled) {
  switch (unscrambled) {
    case ASF_OK:
    case ASF_SHORT_READ:
    case ASF_ECC_LENGTH_FLAG:
    case ASF_ECC_RESERVED_BITS:
    case ASF_ECC_TYPE: return true;
    default: return false;
  }
}

// Why a day folder or an output could not be had, for the log (the user sees
// message 10).
void LogLinkOrFolder(const UnicodeString& path) {
  MyLogModule->ErrorLog(AnsiString("TListControl::ImageConvertAVIClick ERROR:") + AnsiString(path) + AnsiString(" ") +
                        AnsiString(SysErrorMessage(GetLastOSError())));
}

}  // namespace

UnicodeString TListControl::ConverterPath() { return AppPath + apppaths::DecoderFolder + ConverterName; }

bool TListControl::GetVideoExtStreamProp(UnicodeString path, uint8_t* block) {
  try {
    const asfheader::Header header = asfheader::ReadHeader(path);
    const asfheader::Stream* picture = header.Picture();
    if (!picture || !picture->extended) return false;
    std::memcpy(block, picture->extendedFixed.data(), fileops::StreamPropsSize);
    return true;
  } catch (const Exception& e) {
    MyLogModule->DebugLog(AnsiString("TListControl::GetVideoExtStreamProp ") + AnsiString(UnicodeString(u"エラー:")) +
                          AnsiString(e.Message));
    return false;
  }
}

namespace {

// A file's size; 0 when it cannot be opened.
uint64_t SizeOf(const UnicodeString& path) {
  try {
    TFileStream file(path, fmOpenRead | fmShareDenyNone);
    return static_cast<uint64_t>(file.SizeAtOpen());
  } catch (const Exception&) {
    return 0;
  }
}

// The length a copy plays as the player plays it (100-ns units, from the first
// picture): the header's, or where its samples end when they end sooner or the
// header's is damaged; UINT64_MAX when neither tells it.
uint64_t PlayedLengthOf(const UnicodeString& path, const asfheader::Header& header) {
  try {
    TFileStream file(path, fmOpenRead | fmShareDenyNone);
    const uint64_t length = header.Length();
    return asfheader::PlayedLength(
        [&](uint64_t at, uint8_t* buffer, int count) { return file.ReadAt(static_cast<long long>(at), buffer, count); },
        static_cast<uint64_t>(file.SizeAtOpen()), length > 0 ? length : UINT64_MAX);
  } catch (const Exception&) {
    return UINT64_MAX;
  }
}

}  // namespace

TListControl::CopyRates TListControl::RatesOfCopy(const UnicodeString& tempPath) {
  uint8_t block[fileops::StreamPropsSize] = {};
  const bool whole = GetVideoExtStreamProp(tempPath, block);
  const fileops::ConverterRate blockRate = fileops::ConverterRateOf(block, whole);
  CopyRates rates;
  rates.header = asfheader::ReadHeader(tempPath);
  rates.kbps = blockRate.Kbps;
  // The AVI keeps every picture at its time: its rate is the recording's own,
  // as its pictures' spacing tells it (gaps of dropped pictures are held as
  // repeats of the picture before them), which the stream properties' average
  // may not be; a single picture lasts one frame of it.
  const asfheader::Pictures pictures = asfheader::ScanPictures(tempPath, rates.header);
  const asfheader::Stream* picture = rates.header.Picture();
  const bool cutShort = asftimes::CutShort(SizeOf(tempPath), rates.header.DataEnd());
  rates.fps = fileops::ConverterFrameRate(pictures.spacing, picture ? picture->frameTime : 0,
                                          pictures.whole == 1 && !cutShort ? rates.header.Length() : 0, blockRate.Fps);
  return rates;
}

std::vector<UnicodeString> TListControl::ConverterArguments(const UnicodeString& tempPath,
                                                            const UnicodeString& outputPath, const CopyRates& rates) {
  const UnicodeString fps = fileops::RateText(rates.fps);
  std::vector<UnicodeString> arguments = {ConverterPath()};
  // The times of pictures stored out of the order they are shown in are their
  // storing order's, which would show each picture after the B-frames in
  // front of it late: the converter takes them one after another at the rate.
  if (pictureorder::Reordered(tempPath, rates.header)) arguments.insert(arguments.end(), {u"-r", fps});
  arguments.insert(arguments.end(), {u"-i", tempPath});
  // Of two picture streams the converter would take the larger; the AVI holds
  // the one the player shows (and the first sound stream, if any).
  if (rates.header.VideoStreams() > 1) arguments.insert(arguments.end(), {u"-map", u"0:v:0", u"-map", u"0:a:0?"});
  arguments.insert(arguments.end(), {u"-vcodec", u"wmv2", u"-vb", IntToStr(rates.kbps) + u"k", u"-r", fps, outputPath});
  return arguments;
}

bool TListControl::AviHoldsWhatPlays(const UnicodeString& tempPath, const UnicodeString& aviPath,
                                     const CopyRates& rates) {
  const std::optional<uint64_t> pictures = fileops::AviPictures(aviPath);
  if (!pictures) return true;  // the converter's own kind of file: not ours to read
  return *pictures >= 1 && *pictures <= fileops::MostAviPictures(PlayedLengthOf(tempPath, rates.header), rates.fps);
}

bool TListControl::RunFfmpeg(UnicodeString tempPath, UnicodeString outputPath, const TProgressRun& progress,
                             ConverterRun* run) {
  ConverterRun local;
  ConverterRun& result = run ? *run : local;
  result = ConverterRun();
  try {
    if (!IsPathDriveReady(tempPath)) return false;
    ConverterHandles h;
    if (!CreatePipe(&h.outRead, &h.outWrite, nullptr, 0)) return false;
    if (!CreatePipe(&h.inRead, &h.inWrite, nullptr, 0)) return false;
    STARTUPINFOW si;
    si.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    si.wShowWindow = SW_HIDE;
    si.hStdInput = h.inRead;
    si.hStdOutput = h.outWrite;
    si.hStdError = h.outWrite;
    result.Rates = RatesOfCopy(tempPath);
    const std::vector<UnicodeString> arguments = ConverterArguments(tempPath, outputPath, result.Rates);
    UnicodeString line = JoinCommandLine(arguments);
    if (!CreateProcess(arguments[0].c_str(), line.str().data(), nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr,
                       nullptr, &si, &h.process))
      return false;
    // Our copies of the child's ends go; with the input's write end closed too,
    // a question the converter might ask is answered by the end of its input.
    ConverterHandles::Close(h.outWrite);
    ConverterHandles::Close(h.inRead);
    ConverterHandles::Close(h.inWrite);

    // Drain the output without blocking the window; its end means the
    // converter has ended.
    char buffer[DrainBytes];
    for (;;) {
      DWORD waiting = 0;
      if (!PeekNamedPipe(h.outRead, nullptr, 0, nullptr, &waiting, nullptr)) break;
      if (waiting > 0) {
        DWORD read = 0;
        if (!ReadFile(h.outRead, buffer, waiting < DrainBytes ? waiting : DrainBytes, &read, nullptr)) break;
      } else if (WaitForSingleObject(h.process.hProcess, ConverterPollMs) == WAIT_OBJECT_0 &&
                 PeekNamedPipe(h.outRead, nullptr, 0, nullptr, &waiting, nullptr) && waiting == 0) {
        break;  // ended, and something else holds its output open
      }
      Application->ProcessMessages();
      if (progress.Stopped()) {
        result.Stopped = true;
        break;
      }
    }
    // The converter has closed its output; wait for its status, still
    // handling messages and the stop button.
    while (!result.Stopped && WaitForSingleObject(h.process.hProcess, ConverterPollMs) != WAIT_OBJECT_0) {
      Application->ProcessMessages();
      if (progress.Stopped()) result.Stopped = true;
    }
    if (result.Stopped) {
      TerminateProcess(h.process.hProcess, 1);
      DeleteFile(outputPath);
    } else {
      DWORD code = 0;
      GetExitCodeProcess(h.process.hProcess, &code);
      result.ExitCode = static_cast<uint32_t>(code);
    }
    return true;
  } catch (const Exception&) {
    return false;
  }
}

void TListControl::ImageConvertAVIClick() {
  try {
    const int checked = GetCheckedCnt();
    if (checked == 0 || ListView1->Items->Count == 0) {
      SDDlg->ShowMsg(MsgNoFileToConvert);
      return;
    }
    CreateDir(fileops::WorkFolder());
    CreateDir(fileops::AviDefaultFolder());
    String target = DirectoryExists(fileops::AviDefaultFolder()) ? fileops::AviDefaultFolder() : UnicodeString();
    if (!SelectDirectory(AviFolderCaption, u"", target, TSelectDirExtOpts() << sdNewUI)) return;

    TProgressRun progress(AviTitle, true, holdpoints::HoldPoint::ExportStep);
    TAsfFileEncode encoder;
    TempFolder temp;
    const UnicodeString cardRoot = CardRootOf(FFolderPath);
    if (temp.Path().IsEmpty()) {
      SDDlg->ShowMsg(MsgConvertFailed);
      return EndRun(progress, false);
    }
    std::mt19937 random(std::random_device{}());
    int converted = 0;
    UnicodeString previousDate, dayFolder, failed;
    auto fail = [&](const UnicodeString& name, const UnicodeString& why) {
      if (!failed.IsEmpty()) failed += u", ";
      failed += name;
      MyLogModule->ErrorLog(AnsiString("TListControl::ImageConvertAVIClick ERROR:") + AnsiString(name) +
                            AnsiString(" ") + AnsiString(why));
    };
    for (int i = 0; i < ListView1->Items->Count; ++i) {
      if (StepProgress(progress, converted, checked)) return EndRun(progress, true);
      TListItem* row = ListView1->Items->Item[i];
      if (!row->Checked) continue;
      const UnicodeString startText = row->SubItems->Strings(listcols::SubItem(listcols::Start));
      const UnicodeString date = startText.SubString(1, 10);
      if (date != previousDate) {
        previousDate = date;
        dayFolder = IncludeTrailingPathDelimiter(target) + fileops::AviDayFolder(startText);
        // The day folder is the program's: never reached through a link.
        if (!CreateFoldersBelow(target, dayFolder)) {
          LogLinkOrFolder(dayFolder);
          SDDlg->ShowMsg(MsgConvertFailed);
          return EndRun(progress, true);
        }
      }
      TFindData* entry = EntryOfRow(i);
      if (!entry) throw Exception(UnicodeString(u"file_id: ") + IntToStr(i));
      const UnicodeString output = dayFolder + u"/" + fileops::AviOutputName(entry->Path);
      const UnicodeString name = ExtractFileName(entry->Path);
      if (IsLinkAt(output)) {
        SetLastOSError(ERROR_CANT_RESOLVE_FILENAME);
        LogLinkOrFolder(output);
        SDDlg->ShowMsg(MsgConvertFailed);
        return EndRun(progress, true);
      }
      const bool replace = FileExists(output);
      if (replace) {
        const OverwriteAnswer answer = AskOverwrite(output, MsgConvertOverwrite);
        if (answer == OverwriteAnswer::Skip) continue;
        if (answer == OverwriteAnswer::Cancel) return EndRun(progress, true);
      }

      // The recording as the card holds it, never through a link; the copy is
      // then unscrambled in place.
      const UnicodeString source = CardPath(cardRoot, entry->Path);
      const UnicodeString copy =
          temp.Path() + u"/" + IntToStr(static_cast<int>(random() % 10000000u)) + TempCopyExtension;
      if (source.IsEmpty() || !CopyFile(source, copy, false, false)) {
        fail(name, SysErrorMessage(GetLastOSError()));
        DeleteFile(copy);
        continue;
      }
      int unscrambled = 0;
      try {
        unscrambled = encoder.EncodeStream(std::make_unique<TFileStream>(copy, fmOpenReadWrite | fmShareExclusive),
                                           AnsiString(source));
      } catch (const EFOpenError&) {
        unscrambled = 1;
      }
      // A recording cut short or with a damaged packet is converted as far as
      // it can be played (the unscrambler has ended the copy with the whole
      // payloads of its last packet and walked past the damage); one without a
      // whole picture has nothing to convert.
      if (!ConvertibleCopy(unscrambled)) {
        DeleteFile(copy);
        fail(name, UnicodeString(u"unscramble ") + IntToStr(unscrambled));
        continue;
      }
      if (asfheader::ScanPictures(copy, asfheader::ReadHeader(copy), 1).whole == 0) {
        DeleteFile(copy);
        fail(name, u"no picture");
        continue;
      }
      const UnicodeString partial = fileops::PartialName(output, OutputExtension);
      if (partial.IsEmpty()) {
        DeleteFile(copy);
        fail(name, SysErrorMessage(GetLastOSError()));
        continue;
      }
      ConverterRun run;
      const bool started = RunFfmpeg(copy, partial, progress, &run);
      const bool ended = started && !run.Stopped && run.ExitCode == 0 && FileExists(partial);
      // An AVI of more pictures than the recording plays (a frame more at
      // most), or of none, is no conversion of it.
      const bool holdsWhatPlays = ended && AviHoldsWhatPlays(copy, partial, run.Rates);
      DeleteFile(copy);
      if (!started) {
        DeleteFile(partial);
        SDDlg->ShowMsg(MsgConvertFailed);
        return EndRun(progress, false);
      }
      if (run.Stopped) return EndRun(progress, true);
      if (!ended || !holdsWhatPlays) {
        DeleteFile(partial);
        fail(name,
             ended ? UnicodeString(u"pictures") : UnicodeString(u"exit ") + IntToStr(static_cast<int>(run.ExitCode)));
        continue;
      }
      if (!MoveFileEx(partial.c_str(), output.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0)) {
        DeleteFile(partial);
        if (replace)
          SDDlg->ShowMsg(MsgConvertOverwriteFailed);
        else
          fail(name, u"rename");
        continue;
      }
      ++converted;
    }
    progress.End();
    if (failed.IsEmpty())
      SDDlg->ShowMsg(MsgConvertDone);
    else
      MyLogModule->MessageLog(AnsiString(UnicodeString(AviFailedText) + AviFailedDetail + failed), 2);
    PostVideoRepaint();
  } catch (const Exception& e) {
    MyLogModule->MessageLog(AnsiString(UnicodeString(AviFailedText) + AviFailedDetail + e.Message), 2);
  }
}
