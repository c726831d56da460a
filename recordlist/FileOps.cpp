/*
 * Works out folder names, file names and converter settings for copying and converting recordings.
 * Start texts ("yyyy/mm/dd hh:mm:ss…") are parsed into dates, which become day folders. A
 * recording's identity record picks the vehicle folder. An AVI's picture count is read from its
 * RIFF header, and copies go through a per-machine partial file that is then moved into place.
 * Tests can replace the machine identity, which shapes every partial file's name.
 */
#include "recordlist/FileOps.h"

#include "recording/AsfFileInfo.h"
#include "recording/AsfPacket.h"
#include "recording/GetGPSFromASF.h"

#include <rtl/Classes.h>
#include <rtl/Exception.h>
#include <rtl/OSError.h>
#include <rtl/SysUtils.h>
#include <win/Drives.h>
#include <win/Files.h>
#include <win/Process.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fileops {

namespace {

const char16_t* const WorkFolderName = u"Brellin";
const char16_t* const AviDefaultFolderName = u"Data";
const char16_t* const UnsetVehicleNo = u"00000000";
const char16_t* const SerialFolderPrefix = u"SN";
const char16_t* const AviFolderPrefix = u"AVI_";
const char16_t* const AviExtension = u".AVI";
const char16_t* const CopyPartialExtension = u".part";

// Every parse failure below raises this EConvertError, quoting the text that was checked.
[[noreturn]] void NotADateTime(const UnicodeString& text) {
  throw EConvertError(UnicodeString(u"'") + text + u"' is not a valid date and time");
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The number of `count` digits at 1-based position `at`, or -1.
int Digits(const UnicodeString& text, int at, int count) {
  // Callers check the text's length first, so every position read here exists.
  int value = 0;
  for (int i = 0; i < count; ++i) {
    const char16_t c = text[at + i];
    if (!IsDigit(c)) return -1;
    value = value * 10 + (c - u'0');
  }
  return value;
}

// Positions are 1-based, so "/" must stand after the four-digit year and after the two-digit
// month.
bool HasDateAt1(const UnicodeString& text) { return text.Length() >= 10 && text[5] == u'/' && text[8] == u'/'; }

}  // namespace

UnicodeString WorkFolder() { return UserWorkFolder(WorkFolderName); }

UnicodeString AviDefaultFolder() {
  const UnicodeString work = WorkFolder();
  // With no work folder the result stays empty rather than becoming a bare "/Data".
  return work.IsEmpty() ? work : work + u"/" + AviDefaultFolderName;
}

TDateTime ParseDateText(const UnicodeString& text) {
  // Only exactly ten characters are accepted. Digits rejects a non-digit, and TryEncodeDate
  // rejects a month of 13 or a day the month lacks.
  if (text.Length() != 10 || !HasDateAt1(text)) NotADateTime(text);
  const int y = Digits(text, 1, 4), m = Digits(text, 6, 2), d = Digits(text, 9, 2);
  TDateTime date;
  if (y < 0 || m < 0 || d < 0 || !TryEncodeDate(static_cast<Word>(y), static_cast<Word>(m), static_cast<Word>(d), date))
    NotADateTime(text);
  return date;
}

TDateTime ParseStartText(const UnicodeString& text) {
  // Only the first 19 characters are read, so the ".zzz" milliseconds of a start text are ignored.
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
  // A start before the day-change hour belongs to the previous day. With dayChangeHour 4, a start
  // at 03:30 goes to the folder of the day before, and one at 04:00 stays on its own day.
  if (CompareDateTime(start, dayStart) < 0) day = IncDay(day, -1);
  return FormatDateTime(u"yyyy'_'mm'_'dd", day);
}

UnicodeString SafeFolderName(const UnicodeString& name) {
  std::u16string out;
  for (char16_t c : name.str()) {
    // The length counts UTF-16 code units, so a pair may be cut here; the check below drops its
    // lone first half.
    if (static_cast<int>(out.size()) >= MaxFolderNameLength) break;
    const bool unsafe = c == u'/' || c == u'\\' || c < 0x20 || c == 0x7F;
    out += unsafe ? u'_' : c;
  }
  // A surrogate pair cut in half at the end is dropped.
  if (!out.empty() && out.back() >= 0xD800 && out.back() <= 0xDBFF) out.pop_back();
  // A name of dots only, or an empty one, becomes underscores of the same length ("..". gives
  // "__", "" gives "_"), so it can never name the current or parent folder.
  if (out.find_first_not_of(u'.') == std::u16string::npos) {
    if (out.empty()) out.push_back(u'_');
    for (char16_t& c : out) c = u'_';
  }
  UnicodeString result;
  result.str() = std::move(out);
  return result;
}

UnicodeString VehicleFolder(const UnicodeString& serial, const UnicodeString& vehicleNo) {
  // A vehicle number that is empty or still the unset value gives way to "SN" and the serial.
  if (!vehicleNo.IsEmpty() && vehicleNo != UnicodeString(UnsetVehicleNo)) return SafeFolderName(vehicleNo);
  return SafeFolderName(UnicodeString(SerialFolderPrefix) + serial);
}

void ReadIdentity(const UnicodeString& recordingPath, UnicodeString& serial, UnicodeString& vehicleNo) {
  TAsfFileInfo info;
  TGetGPSFromASF reader;
  // Only the first identity record is needed; an empty identity list raises instead of returning
  // empty texts.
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
  // The result is copyFolder, then the vehicle folder, then the day folder by the day-change hour.
  // The recording is read before the start text is parsed.
  return IncludeTrailingPathDelimiter(copyFolder) + VehicleFolder(serial, vehicleNo) + u"/" +
         CopyDayFolder(startText, dayChangeHour);
}

UnicodeString AviDayFolder(const UnicodeString& startText) {
  const TDateTime date = ParseDateText(startText.SubString(1, 10));
  return UnicodeString(AviFolderPrefix) + FormatDateTime(u"yyyymmdd", date);
}

UnicodeString AviOutputName(const UnicodeString& recordingPath) {
  const UnicodeString name = ExtractFileName(recordingPath);
  // The last four characters are dropped, the ".asf" of a recording's name, so "x.asf" gives
  // "x.AVI".
  return name.SubString(1, name.Length() - 4) + AviExtension;
}

ConverterRate ConverterRateOf(const uint8_t* block, bool readWhole) {
  // Without the whole block or with no frame time, the default rate is used.
  if (!readWhole || !block) return DefaultConverterRate;
  const uint32_t bitrate = asfpacket::ReadLE32(block + StreamPropsBitrateAt);
  const uint64_t frameTime = asfpacket::ReadLE64(block + StreamPropsFrameTimeAt);
  if (frameTime == 0) return DefaultConverterRate;
  // Frame time is in 100-ns units: 333333 gives 30.00003 fps, truncated below to 30. A rate under
  // 1 fps falls back to the default.
  const double fps = 1.0 / (static_cast<double>(frameTime) / 10000000.0);
  if (fps < 1.0) return DefaultConverterRate;
  ConverterRate rate;
  rate.Kbps = bitrate / 1000;
  rate.Fps = static_cast<uint32_t>(fps);
  return rate;
}

asfheader::Rate ConverterFrameRate(const asfheader::Spacing& spacing, uint64_t frameTime, uint64_t singleLength,
                                   uint32_t fallback) {
  // The frame time is stored to 100 ns; a length, by the writers, to the
  // millisecond.
  const auto ofFrameTime = [&] {
    return frameTime > 0 ? asfheader::RateOfPeriod(static_cast<double>(frameTime), 1.0 / static_cast<double>(frameTime))
                         : asfheader::Rate();
  };
  asfheader::Rate rate;
  if (spacing.period > 0) {
    // The header's frame time is preferred when it lies within the measured spacing's relative
    // tolerance of that spacing. Otherwise the spacing itself gives the rate.
    const double off = std::abs(static_cast<double>(frameTime) - spacing.period);
    if (frameTime > 0 && off <= spacing.period * spacing.tolerance) rate = ofFrameTime();
    if (!rate.Known()) rate = asfheader::RateOfPeriod(spacing.period, spacing.tolerance);
  } else {
    rate = ofFrameTime();
    if (!rate.Known() && singleLength > 0)
      rate = asfheader::RateOfPeriod(static_cast<double>(singleLength), 5000.0 / static_cast<double>(singleLength));
  }
  return rate.Known() ? rate : asfheader::Rate{fallback, 1};
}

UnicodeString RateText(const asfheader::Rate& rate) {
  // A whole rate prints as "30"; any other prints as numerator/denominator, such as "30000/1001".
  return rate.den == 1 ? IntToStr(rate.num) : IntToStr(rate.num) + u"/" + IntToStr(rate.den);
}

uint64_t MostAviPictures(uint64_t length, const asfheader::Rate& rate) {
  const unsigned __int128 second = static_cast<unsigned __int128>(rate.den) * 10000000u;
  if (rate.num == 0) return 1;
  // The frame count is rounded up, plus one. A length of 15,000,000 (1.5 s) at 30/1 gives ceil(45)
  // + 1 = 46. The 128-bit product cannot overflow, and the result is capped at UINT64_MAX.
  const unsigned __int128 frames = (static_cast<unsigned __int128>(length) * rate.num + second - 1) / second;
  return frames >= UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(frames) + 1;
}

namespace {

bool IsChunk(const uint8_t* at, const char (&id)[5]) { return std::memcmp(at, id, 4) == 0; }

// The length of the first video stream whose header lies in the chunks of
// bytes [at, end): in the header list, in a stream's list, in its stream
// header ("strh" of type "vids": the length at 32). A chunk that runs past the
// bytes ends the search.
std::optional<uint64_t> VideoLengthIn(const std::vector<uint8_t>& bytes, size_t at, size_t end) {
  while (at <= end && end - at >= 8) {
    const uint8_t* chunk = bytes.data() + at;
    const uint64_t size = asfpacket::ReadLE32(chunk + 4);
    // The declared size must fit in the bytes left after the 8-byte chunk header, or the search
    // stops.
    if (size > end - at - 8) return std::nullopt;
    if (IsChunk(chunk, "LIST") && size >= 4 && (IsChunk(chunk + 8, "hdrl") || IsChunk(chunk + 8, "strl"))) {
      // A list's data starts 12 bytes in, after its id, size and list type; its end is the chunk's
      // own end.
      if (const auto inner = VideoLengthIn(bytes, at + 12, at + 8 + static_cast<size_t>(size))) return inner;
    } else if (IsChunk(chunk, "strh") && size >= 36 && IsChunk(chunk + 8, "vids")) {
      return asfpacket::ReadLE32(chunk + 8 + 32);
    }
    // Chunks are padded to an even size, so a 5-byte chunk advances the walk by 8 + 5 + 1 = 14
    // bytes.
    at += 8 + static_cast<size_t>(size) + (size & 1);
  }
  return std::nullopt;
}

}  // namespace

std::optional<uint64_t> AviPictures(const UnicodeString& path) {
  // The header list stands first; a megabyte holds it.
  constexpr int kHeaderBytes = 1 << 20;
  try {
    TFileStream file(path, fmOpenRead | fmShareDenyNone);
    std::vector<uint8_t> bytes(kHeaderBytes);
    const int got = file.ReadAt(0, bytes.data(), kHeaderBytes);
    // Fewer than 12 bytes, or no "RIFF"/"AVI " signature, means no picture count. A failure to
    // open or read the file gives the same result through the catch.
    if (got < 12 || !IsChunk(bytes.data(), "RIFF") || !IsChunk(bytes.data() + 8, "AVI ")) return std::nullopt;
    bytes.resize(static_cast<size_t>(got));
    const uint64_t riffEnd = 8 + uint64_t{asfpacket::ReadLE32(bytes.data() + 4)};
    // The walk ends at the RIFF size or at the bytes read, whichever is less.
    return VideoLengthIn(bytes, 12, static_cast<size_t>(std::min<uint64_t>(riffEnd, bytes.size())));
  } catch (const Exception&) {
    return std::nullopt;
  }
}

namespace {

// The identity a test put in place of the system's.
std::optional<MachineIdentity> machineInUse;

// The longest host name a tag carries escaped.
constexpr size_t EscapedHostLimit = 64;

// host's bytes in a tag: a letter, digit, "-" or "." as it is, any other byte as
// "_" and two upper-case hexadecimal digits, so that two names never give one
// text ("my_pc" gives "my_5Fpc", "my-pc" stays). An escape longer than
// EscapedHostLimit gives "__" and the bytes in base64url instead ("__" begins no
// escape), at most 88 characters for the longest host name the system allows.
std::string HostPart(const std::string& host) {
  static const char Hex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : host) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.') {
      out += static_cast<char>(c);
    } else {
      out += '_';
      out += Hex[c >> 4];
      out += Hex[c & 15];
    }
  }
  if (out.size() <= EscapedHostLimit) return out;
  static const char Base64Url[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  out = "__";
  // Each group of up to three bytes gives n + 1 characters with no padding: one byte gives 2
  // characters, three bytes give 4.
  for (size_t i = 0; i < host.size(); i += 3) {
    const size_t n = std::min<size_t>(3, host.size() - i);
    uint32_t bits = 0;
    for (size_t k = 0; k < 3; ++k) bits = bits << 8 | (k < n ? static_cast<unsigned char>(host[i + k]) : 0u);
    for (size_t k = 0; k <= n; ++k) out += Base64Url[(bits >> (18 - 6 * k)) & 63];
  }
  return out;
}

}  // namespace

// A test's identity, once set, replaces the system's until UseMachineIdentity is given nullopt.
MachineIdentity ThisMachine() { return machineInUse ? *machineInUse : GetMachineIdentity(); }

void UseMachineIdentity(std::optional<MachineIdentity> machine) { machineInUse = std::move(machine); }

UnicodeString MachineTag(const MachineIdentity& machine) {
  std::string tag = HostPart(machine.host);
  // The machine id follows "~", which HostPart never emits, so the host part and the id stay
  // apart.
  if (!machine.id.empty()) tag += "~" + machine.id;
  return UnicodeString::FromUtf8(tag);
}

UnicodeString PartialName(const UnicodeString& target, const UnicodeString& extension) {
  const MachineIdentity machine = ThisMachine();
  // Partial files end in "@", the machine tag and the extension, so each machine's stale partials
  // can be found by this tail.
  const UnicodeString tail = UnicodeString(u"@") + MachineTag(machine) + extension;
  // Only a machine-id names one machine: another with the same host name (a
  // container, a thin client) may be writing a partial with this tag under a
  // process id that is free here. Without one, none goes.
  if (!machine.id.empty()) RemoveStaleTempFilesIn(ExtractFileDir(target), tail);
  return TempFileName(target, tail);
}

CopyResult CopyIntoPlace(const UnicodeString& source, const UnicodeString& target, bool replace) {
  UnicodeString partial;
  // Another copy may take the same name between the test and the copy: try again.
  for (int attempt = 0;; ++attempt) {
    partial = PartialName(target, CopyPartialExtension);
    if (partial.IsEmpty()) return CopyResult::CopyFailed;
    // The copy is made under the partial name, never under the target, so the target only ever
    // appears complete, through the move below.
    if (CopyFile(source, partial, true, false)) break;
    // Only a name taken by another copy is retried, for nine attempts in all; any other error
    // fails at once.
    if (GetLastOSError() != ERROR_FILE_EXISTS || attempt >= 8) return CopyResult::CopyFailed;
  }
  if (MoveFileEx(partial.c_str(), target.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0)) return CopyResult::Done;
  const DWORD error = GetLastOSError();
  // The move's error code is saved before deleting the partial and restored after, so the caller
  // sees why the move failed and not the delete's result.
  DeleteFile(partial);
  SetLastOSError(error);
  return replace ? CopyResult::ReplaceFailed : CopyResult::CopyFailed;
}

UnicodeString ConverterTempParent() {
  char16_t buffer[1024];
  // GetTempPath returns the path's length, or the size needed when the buffer is too small. Both
  // zero and 1024 or more give an empty text.
  const DWORD n = GetTempPath(1024, buffer);
  return n > 0 && n < 1024 ? UnicodeString(buffer) : UnicodeString();
}

void RemoveStaleConverterFolders() {
  const UnicodeString parent = ConverterTempParent();
  // With no temp folder, nothing is searched or removed.
  if (!parent.IsEmpty()) RemoveStaleTempFolders(parent, ConverterTempPrefix);
}

}  // namespace fileops
