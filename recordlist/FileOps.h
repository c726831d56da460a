// The rules of the recording list's file operations that need no window: the
// row start text read in its fixed form, the copy's vehicle and day folders, the
// AVI export's day folder, output name, converter rates and the pictures its
// AVI may hold, and copying a file into place without ever leaving a
// half-written target.
//
//   fileops::CopyDayFolder(u"2013/01/01 02:00:00", 4)            // "2012_12_31"
//   fileops::VehicleFolder(u"1234567", u"00000000")              // "SN1234567"
//   fileops::CopyIntoPlace(source, target, true)                 // temp file, then rename over
//
// Names taken from a recording (vehicle and serial numbers) pass through
// SafeFolderName, so each stays one folder level below the chosen folder.
#pragma once

#include <cstdint>
#include <optional>

#include <rtl/DateTime.h>
#include <rtl/System.h>
#include <win/Process.h>

#include "recording/AsfHeader.h"

namespace fileops {

// The work folder that the copy and the AVI export make on drive C before their
// folder dialogs ("c:\Brellin", which lies in the user's home folder:
// UserWorkFolder), and the AVI export's default target in it ("c:\Brellin\Data").
// Both "" when the user has no home folder.
UnicodeString WorkFolder();
UnicodeString AviDefaultFolder();

// A start text "YYYY/MM/DD hh:mm:ss" (what follows the 19th character is not
// read) as a date-time, in that fixed form whatever the system's date format.
// Anything else, a time such as 25:00:00 included, raises EConvertError.
TDateTime ParseStartText(const UnicodeString& text);
// "YYYY/MM/DD" (exactly) as a date; raises EConvertError otherwise.
TDateTime ParseDateText(const UnicodeString& text);
// A date as "YYYY/MM/DD".
UnicodeString DateText(const TDateTime& value);

// The copy's day folder of a row: its start date as "YYYY_MM_DD", moved back one
// day when the recording started before the day-change hour. An hour outside
// 0..23 raises EConvertError.
UnicodeString CopyDayFolder(const UnicodeString& startText, int dayChangeHour);

// The recording's identity from its first "$ID1" line (the walk stops there).
// Raises Exception when the recording has none (also when it cannot be read).
void ReadIdentity(const UnicodeString& recordingPath, UnicodeString& serial, UnicodeString& vehicleNo);
// The copy's folder of a recording: copyFolder / vehicle folder / day folder,
// from its identity and its row's start text.
UnicodeString CopyFolderOf(const UnicodeString& copyFolder, const UnicodeString& recordingPath,
                           const UnicodeString& startText, int dayChangeHour);

// The vehicle number when it is set (not empty and not "00000000"), else "SN"
// and the serial number; made safe as a folder name.
UnicodeString VehicleFolder(const UnicodeString& serial, const UnicodeString& vehicleNo);
// A text as one folder name: "/", "\" and control characters become "_", a name
// of dots only ("." and ".." among them) or an empty one has its dots made "_"
// ("_" for empty), and it is cut to MaxFolderNameLength characters.
UnicodeString SafeFolderName(const UnicodeString& name);
constexpr int MaxFolderNameLength = 64;

// The AVI export's day folder: "AVI_" and the row's calendar date as YYYYMMDD
// (no day-change hour). Raises EConvertError for a start text that is no date.
UnicodeString AviDayFolder(const UnicodeString& startText);
// The file name of a recording less its last four characters, and ".AVI".
UnicodeString AviOutputName(const UnicodeString& recordingPath);

// Where the converter's parameters stand: the fixed part of the picture
// stream's Extended Stream Properties object (asfheader::Stream::extendedFixed).
constexpr int StreamPropsSize = asfheader::kExtendedFixedBytes;
constexpr int StreamPropsBitrateAt = asfheader::kExtendedBitrateAt;      // Data Bitrate, 32-bit, bit/s
constexpr int StreamPropsFrameTimeAt = asfheader::kExtendedFrameTimeAt;  // Average Time Per Frame, 64-bit, 100 ns

// The converter's video bitrate (kbit/s) and frame rate (frames per second).
struct ConverterRate {
  uint32_t Kbps = 1024;
  uint32_t Fps = 20;
};
constexpr ConverterRate DefaultConverterRate{};
// The rates of a stream-properties block: the bitrate / 1000 and 1 / (frame
// time in seconds), both truncated. A block that could not be read whole, a
// frame time of 0 and one over a second (a rate that truncates to 0) give
// DefaultConverterRate.
ConverterRate ConverterRateOf(const uint8_t* block, bool readWhole);

// The converter's frame rate: the recording's own, so that the AVI holds each
// picture once, at its time. The pictures' spacing (asfheader::ScanPictures)
// tells it; the picture stream's time per frame (100-ns units, 0 absent),
// which holds it more closely, where the two agree or where the spacing tells
// nothing (fewer than two pictures); else a single picture's length (100-ns
// units, 0 unknown) as one frame. `fallback` (the block's whole rate) when
// none tells it.
asfheader::Rate ConverterFrameRate(const asfheader::Spacing& spacing, uint64_t frameTime, uint64_t singleLength,
                                   uint32_t fallback);
// A rate as the converter takes it: "15", or "30000/1001".
UnicodeString RateText(const asfheader::Rate& rate);

// The most pictures an AVI may hold of a recording that plays `length`
// (100-ns units) at `rate`: the frames its length spans, and one more.
uint64_t MostAviPictures(uint64_t length, const asfheader::Rate& rate);
// The pictures that the AVI file at path holds by its header: the length of
// its first video stream. Nothing for a file that is not such an AVI.
std::optional<uint64_t> AviPictures(const UnicodeString& path);

// How a copy into place ended.
enum class CopyResult {
  Done,           // the target holds the source's bytes
  CopyFailed,     // the bytes could not be copied; the target is as it was
  ReplaceFailed,  // copied, but the existing target could not be replaced; it is as it was
};
// Copies source to target through a hidden temporary file in the target's
// folder (PartialName), which is then renamed to the target: a copy that fails
// half-way never leaves a half-written target, and an existing target is
// replaced (only with replace; otherwise an existing target fails the copy) in
// one step; a read-only one is not (ReplaceFailed). The file's permissions and
// modification time go along. A source that is a link fails (it is never
// followed). The temporary file never stays.
CopyResult CopyIntoPlace(const UnicodeString& source, const UnicodeString& target, bool replace);

// A new name in target's folder for a file that becomes target once finished,
// which says whose it is: TempFileName with "@", this machine's tag (MachineTag)
// and the extension after the process id ("/d/REC.asf", ".part" on pc1 gives
// "/d/.REC.asf.tmp4711_0@pc1~<machine-id>.part"); "" with the last error set
// when none can be had. What killed copies and exports of this machine left in
// that folder (such names with its tag and this extension, of viewers no longer
// running) goes first; another machine's stay whatever their process ids (a
// shared folder). A machine without a machine-id removes none: its host name
// alone may be another machine's too (containers), so what its own killed
// copies left stays.
UnicodeString PartialName(const UnicodeString& target, const UnicodeString& extension);

// This machine's identity as the partials' names carry it: the system's
// (GetMachineIdentity), or the one a test put in its place with
// UseMachineIdentity (std::nullopt goes back to the system's).
MachineIdentity ThisMachine();
void UseMachineIdentity(std::optional<MachineIdentity> machine);
// The tag that names one machine in a partial's name, "" for neither a
// machine-id nor a host name: the host name's bytes, those other than ASCII
// letters, digits, "-" and "." escaped as "_" and two upper-case hexadecimal
// digits ("my_pc" gives "my_5Fpc", so "my-pc" stays another tag; an escape over
// 64 characters gives "__" and the bytes in base64url), then "~" and the
// machine-id when there is one. Two identities that differ give two tags; the
// tag is at most 121 characters of [A-Za-z0-9._~-] for a host name the system
// allows (64 bytes) and a machine-id as GetMachineIdentity gives it.
UnicodeString MachineTag(const MachineIdentity& machine);

// The AVI export's private temporary folders (CreatePrivateTempFolder) lie in
// the system's temporary folder under this prefix. RemoveStaleConverterFolders
// removes those of viewers that ended without removing theirs (killed): with
// their unscrambled copies in them.
inline const char16_t* const ConverterTempPrefix = u"TarnwickTemp";
UnicodeString ConverterTempParent();
void RemoveStaleConverterFolders();

}  // namespace fileops
