#include "recordlist/FileOps.h"

#include "recording/AsfFileInfo.h"
#include "recording/AsfPacket.h"
#include "recording/GetGPSFromASF.h"

#include <rtl/Exception.h>
#include <rtl/OSError.h>
#include <rtl/SysUtils.h>
#include <win/Drives.h>
#include <win/Files.h>
#include <win/Process.h>

#include <string>

namespace fileops {

namespace {

const char16_t* const WorkFolderName = u"Brellin";
const char16_t* const AviDefaultFolderName = u"Data";
const char16_t* const UnsetVehicleNo = u"00000000";
const char16_t* const SerialFolderPrefix = u"SN";
const char16_t* const AviFolderPrefix = u"AVI_";
const char16_t* const AviExtension = u".AVI";
const char16_t* const CopyPartialExtension = u".part";

[[noreturn]] void NotADateTime(const UnicodeString& text) {
  throw EConvertError(UnicodeString(u"'") + text + u"' is not a valid date and time");
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The number of `count` digits at 1-based position `at`, or -1.
int Digits(const UnicodeString& text, int at, int count) {
  int value = 0;
  for (int i = 0; i < count; ++i) {
    const char16_t c = text[at + i];
    if (!IsDigit(c)) return -1;
    value = value * 10 + (c - u'0');
  }
  return value;
}

bool HasDateAt1(const UnicodeString& text) { return text.Length() >= 10 && text[5] == u'/' && text[8] == u'/'; }

}  // namespace

UnicodeString WorkFolder() { return UserWorkFolder(WorkFolderName); }

UnicodeString AviDefaultFolder() {
  const UnicodeString work = WorkFolder();
  return work.IsEmpty() ? work : work + u"/" + AviDefaultFolderName;
}

TDateTime ParseDateText(const UnicodeString& text) {
  if (text.Length() != 10 || !HasDateAt1(text)) NotADateTime(text);
  const int y = Digits(text, 1, 4), m = Digits(text, 6, 2), d = Digits(text, 9, 2);
  TDateTime date;
  if (y < 0 || m < 0 || d < 0 || !TryEncodeDate(static_cast<Word>(y), static_cast<Word>(m), static_cast<Word>(d), date))
    NotADateTime(text);
  return date;
}

TDateTime ParseStartText(const UnicodeString& text) {
  const UnicodeString head = text.SubString(1, 19);
  if (head.Length() != 19 || head[11] != u' ' || head[14] != u':' || head[17] != u':') NotADateTime(head);
  const TDateTime date = ParseDateText(head.SubString(1, 10));
  const int h = Digits(head, 12, 2), n = Digits(head, 15, 2), s = Digits(head, 18, 2);
  TDateTime time;
  if (h < 0 || n < 0 || s < 0 ||
      !TryEncodeTime(static_cast<Word>(h), static_cast<Word>(n), static_cast<Word>(s), 0, time))
    NotADateTime(head);
  return date + time;
}

UnicodeString DateText(const TDateTime& value) { return FormatDateTime(u"yyyy/mm/dd", value); }

UnicodeString CopyDayFolder(const UnicodeString& startText, int dayChangeHour) {
  const TDateTime start = ParseStartText(startText);
  if (dayChangeHour < 0 || dayChangeHour > 23)
    throw EConvertError(UnicodeString(u"'") + IntToStr(dayChangeHour) + u"' is not a valid hour");
  TDateTime day = DateOf(start);
  const TDateTime dayStart = day + EncodeTime(static_cast<Word>(dayChangeHour), 0, 0, 0);
  if (CompareDateTime(start, dayStart) < 0) day = IncDay(day, -1);
  return FormatDateTime(u"yyyy'_'mm'_'dd", day);
}

UnicodeString SafeFolderName(const UnicodeString& name) {
  std::u16string out;
  for (char16_t c : name.str()) {
    if (static_cast<int>(out.size()) >= MaxFolderNameLength) break;
    const bool unsafe = c == u'/' || c == u'\\' || c < 0x20 || c == 0x7F;
    out += unsafe ? u'_' : c;
  }
  // A surrogate pair cut in half at the end is dropped.
  if (!out.empty() && out.back() >= 0xD800 && out.back() <= 0xDBFF) out.pop_back();
  if (out.find_first_not_of(u'.') == std::u16string::npos) {
    if (out.empty()) out = u"_";
    for (char16_t& c : out) c = u'_';
  }
  UnicodeString result;
  result.str() = std::move(out);
  return result;
}

UnicodeString VehicleFolder(const UnicodeString& serial, const UnicodeString& vehicleNo) {
  if (!vehicleNo.IsEmpty() && vehicleNo != UnicodeString(UnsetVehicleNo)) return SafeFolderName(vehicleNo);
  return SafeFolderName(UnicodeString(SerialFolderPrefix) + serial);
}

void ReadIdentity(const UnicodeString& recordingPath, UnicodeString& serial, UnicodeString& vehicleNo) {
  TAsfFileInfo info;
  TGetGPSFromASF reader;
  reader.m_FirstIdOnly = true;
  info.m_FileName = recordingPath;
  reader.GetGpsInfo(recordingPath, &info);
  if (info.m_IdInfoList->Count() == 0)
    throw Exception(UnicodeString(u"識別情報($ID1)がありません: ") + ExtractFileName(recordingPath));
  const TIdInfo* id = info.m_IdInfoList->Item(0);
  serial = id->m_Serial;
  vehicleNo = id->m_VehicleNo;
}

UnicodeString CopyFolderOf(const UnicodeString& copyFolder, const UnicodeString& recordingPath,
                           const UnicodeString& startText, int dayChangeHour) {
  UnicodeString serial, vehicleNo;
  ReadIdentity(recordingPath, serial, vehicleNo);
  return IncludeTrailingPathDelimiter(copyFolder) + VehicleFolder(serial, vehicleNo) + u"/" +
         CopyDayFolder(startText, dayChangeHour);
}

UnicodeString AviDayFolder(const UnicodeString& startText) {
  const TDateTime date = ParseDateText(startText.SubString(1, 10));
  return UnicodeString(AviFolderPrefix) + FormatDateTime(u"yyyymmdd", date);
}

UnicodeString AviOutputName(const UnicodeString& recordingPath) {
  const UnicodeString name = ExtractFileName(recordingPath);
  return name.SubString(1, name.Length() - 4) + AviExtension;
}

ConverterRate ConverterRateOf(const uint8_t* block, bool readWhole) {
  if (!readWhole || !block) return DefaultConverterRate;
  const uint32_t bitrate = asfpacket::ReadLE32(block + StreamPropsBitrateAt);
  const uint64_t frameTime = asfpacket::ReadLE64(block + StreamPropsFrameTimeAt);
  if (frameTime == 0) return DefaultConverterRate;
  const double fps = 1.0 / (static_cast<double>(frameTime) / 10000000.0);
  if (fps < 1.0) return DefaultConverterRate;
  ConverterRate rate;
  rate.Kbps = bitrate / 1000;
  rate.Fps = static_cast<uint32_t>(fps);
  return rate;
}

namespace {

// This machine's name as a partial's name carries it: the characters of a host
// name kept, any other one as "-"; "" when the system names none.
std::u16string MachineName() {
  char16_t buffer[256] = {};
  DWORD size = sizeof buffer / sizeof buffer[0];
  if (!GetComputerName(buffer, &size)) return std::u16string();
  std::u16string name(buffer, size);
  for (char16_t& c : name) {
    const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || IsDigit(c) || c == u'-' || c == u'.';
    if (!plain) c = u'-';
  }
  return name;
}

}  // namespace

UnicodeString PartialName(const UnicodeString& target, const UnicodeString& extension) {
  const std::u16string machine = MachineName();
  const UnicodeString tail = UnicodeString(u"@") + UnicodeString(machine) + extension;
  // Without this machine's name no partial can be told to be its own: none goes.
  if (!machine.empty()) RemoveStaleTempFilesIn(ExtractFileDir(target), tail);
  return TempFileName(target, tail);
}

CopyResult CopyIntoPlace(const UnicodeString& source, const UnicodeString& target, bool replace) {
  UnicodeString partial;
  // Another copy may take the same name between the test and the copy: try again.
  for (int attempt = 0;; ++attempt) {
    partial = PartialName(target, CopyPartialExtension);
    if (partial.IsEmpty()) return CopyResult::CopyFailed;
    if (CopyFile(source, partial, true, false)) break;
    if (GetLastOSError() != ERROR_FILE_EXISTS || attempt >= 8) return CopyResult::CopyFailed;
  }
  if (MoveFileEx(partial.c_str(), target.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0)) return CopyResult::Done;
  const DWORD error = GetLastOSError();
  DeleteFile(partial);
  SetLastOSError(error);
  return replace ? CopyResult::ReplaceFailed : CopyResult::CopyFailed;
}

UnicodeString ConverterTempParent() {
  char16_t buffer[1024];
  const DWORD n = GetTempPath(1024, buffer);
  return n > 0 && n < 1024 ? UnicodeString(buffer) : UnicodeString();
}

void RemoveStaleConverterFolders() {
  const UnicodeString parent = ConverterTempParent();
  if (!parent.IsEmpty()) RemoveStaleTempFolders(parent, ConverterTempPrefix);
}

}  // namespace fileops
