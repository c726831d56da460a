// The recorder's settings file "setup.ini" on its SD card: one section [KELVOR]
// with 19 keys, what the editor's choices store in them and how stored values
// read back into choices. The recorder does this arithmetic itself, so the
// conversions keep its steps exactly: 32-bit integer products (wrapping as the
// recorder's do), quotients rounded to single precision, +0.5 and truncation.
//
// Reading never fails: a missing file or key, or an integer key that is no whole
// decimal number of 32 bits ("0x10" and "$10" are none), gives the key's read
// default. Writing puts all 19 keys in their write
// order into the existing text (values replaced in place, missing keys appended
// to the section, other sections and keys kept in their order) and writes the
// file whole through a temporary file beside it, or not at all. On the card a
// name finds the file whatever its case and no link is followed.
#pragma once

#include <rtl/IniFiles.h>
#include <rtl/System.h>

namespace setupini {
inline const char16_t* const FileName = u"setup.ini";
inline const char16_t* const ClockFileName = u"TIMESET.ini";
inline const char16_t* const Section = u"KELVOR";

inline const char16_t* const KeyVideoQsel = u"VIDEO_QSEL";
inline const char16_t* const KeyCamMode = u"CAM_MODE";
inline const char16_t* const KeyAudioRec = u"AUDIO_REC";
inline const char16_t* const KeyProtectEvfile = u"PROTECT_EVFILE";
inline const char16_t* const KeyDriveAlert = u"DRIVE_ALERT";
inline const char16_t* const KeyRecStopTimer = u"REC_STOP_TIMER";
inline const char16_t* const KeyEventNumInfo = u"EVENT_NUM_INFO";
inline const char16_t* const KeyId2 = u"ID2";
inline const char16_t* const KeyId3 = u"ID3";
inline const char16_t* const KeyId4 = u"ID4";
inline const char16_t* const KeyBrakeLimit = u"BRAKE_LIMIT";
inline const char16_t* const KeyAccelLimit = u"ACCEL_LIMIT";
inline const char16_t* const KeySteeringLimit = u"STEERING_LIMIT";
inline const char16_t* const KeySpeedLimit = u"SPEED_LIMIT";
inline const char16_t* const KeyEngineRotLimit = u"ENGINE_ROT_LIMIT";
inline const char16_t* const KeyIdlingLimit = u"IDLING_LIMIT";
inline const char16_t* const KeyExtEventEnable = u"EXT_EVENT_ENABLE";
inline const char16_t* const KeyExtEventLogic = u"EXT_EVENT_LOGIC";
inline const char16_t* const KeyGPosition = u"GPOSITION";

// Choice lists. A G list index, a speed list index (i x 10 km/h), an engine list
// index ((i + 1) x 1000 rpm), a stop-timer index and the six faces of the
// recorder body, in the order of the editor's lists.
constexpr int GChoices = 11;
constexpr int SpeedChoices = 13;
constexpr int EngineChoices = 10;
constexpr int StopTimerChoices = 16;
constexpr int Faces = 6;
extern const char16_t* const GCaptions[GChoices];
extern const int GTable[GChoices];  // sixteenths of 1 G
extern const char16_t* const StopTimerCaptions[StopTimerChoices];
extern const int StopTimerMinutes[StopTimerChoices];
extern const char16_t* const FaceNames[Faces];  // 上面 下面 左面 右面 前面 背面
// The four moving directions a downward face allows, as face indices, in the
// order of the moving-direction list.
extern const int MovingDirections[Faces][4];
}  // namespace setupini

// The 19 values as the file stores them. Member defaults are the read defaults.
struct TRecorderSettings {
  int VideoQsel = 0;
  int CamMode = 0;
  int AudioRec = 0;
  int ProtectEvfile = 1;
  int DriveAlert = 0;
  int RecStopTimer = 0;
  int EventNumInfo = 30;
  UnicodeString Id2 = u"00000000";
  int Id3 = 40;  // speed coefficient x 10
  int Id4 = 20;  // engine-speed coefficient x 10
  int BrakeLimit = 5;
  int AccelLimit = 5;
  int SteeringLimit = 5;
  int SpeedLimit = 0;
  int EngineRotLimit = 0;
  int IdlingLimit = 0;
  int ExtEventEnable = 0;
  int ExtEventLogic = 0;
  int GPosition = 1;
  bool operator==(const TRecorderSettings&) const = default;
};

// What the editor's controls hold. Member defaults are the choices a file with
// the read defaults loads as.
struct TRecorderChoices {
  int VideoQsel = 0;                // 0 "H設定", 1 "M設定", 2 "L設定"
  int CamMode = 0;                  // 0 "全CH", 1..4 "1CH".."4CH"
  bool SoundOff = false;            // "音声録音" "無"
  bool OverwriteForbidden = false;  // "イベントファイル上書き" "禁止"
  bool WarningOff = false;          // "危険運転警告音" "無"
  int StopTimerIndex = 0;
  bool FileNotice = true;  // "イベントファイル通知" "有"
  UnicodeString FileCount = u"30";
  UnicodeString VehicleNumber = u"00000000";
  UnicodeString SpeedCoefficient = u"4";
  UnicodeString EngineCoefficient = u"2";
  bool Brake = true, Accel = true, Steering = true;
  int BrakeIndex = 3, AccelIndex = 3, SteeringIndex = 3;
  bool OverSpeed = false;
  int SpeedIndex = 0;
  bool OverRev = false;
  int EngineIndex = 0;
  bool Idling = false;
  UnicodeString IdlingMinutes = u"0";
  bool ContactEvent = false;
  bool ContactNegative = false;  // "論理判定" "負"
  int Face = 1;                  // "下面"
  int Direction = 0;             // its first moving direction ("背面")
};

// The file's values for the choices, every one computed before anything is
// written (the limits from the coefficients as their stored texts read back).
// Raises EConvertError for a count, minutes or coefficient text that is no number.
TRecorderSettings EncodeChoices(const TRecorderChoices& choices);

TRecorderSettings ReadRecorderSettings(TCustomIniFile& ini);
// The 19 keys in their write order (ID3 and ID4 as 8-digit texts).
void WriteRecorderSettings(TCustomIniFile& ini, const TRecorderSettings& settings);
// The recorder's file `name` in `folder` as its card holds it (CardPath below
// CardRootOf(folder)): "SETUP.INI" is found for "setup.ini"; a new file takes the
// name as given. Where a link on the card stands on the way, the name as given
// (a write to it then fails).
UnicodeString RecorderFilePath(const UnicodeString& folder, const UnicodeString& name);
// The file to read for the recorder's file `fileName`: as its card holds it, or
// "" (which reads as no file) where a link on the card stands on the way or
// what stands there is a pipe, device or socket, not a file.
UnicodeString RecorderFileToRead(const UnicodeString& fileName);
// Writes the file whole or not at all, never through a link on the card; raises
// EIniFileException "<file> に書き込めません" when the file cannot be read or
// written (a read-only file too: it is then unchanged).
void SaveRecorderSettings(const UnicodeString& fileName, const TRecorderSettings& settings);
// Writes the clock file to hold exactly its record, whole or not at all, never
// through a link on the card; raises EFCreateError "<file> に書き込めません" when
// it cannot (the file is then unchanged).
void WriteClockFile(const UnicodeString& fileName, const AnsiString& record);

// G thresholds: the stored value of a list index (0 for "-" and for an index
// outside 1..10) and the index of a stored value (a value the table does not
// hold reads as index 3, "0.3G").
int GValueOfIndex(int index);
int GIndexOfValue(int value);
// Stop timer: minutes of a list index (0 outside the list) and the index of
// stored minutes (0, "使用しない", for minutes the table does not hold).
int StopMinutesOfIndex(int index);
int StopIndexOfMinutes(int minutes);
// Mounting: the stored value of a downward face and moving-direction index (1
// for a face outside 0..5 or a direction outside 0..3), and back (a value
// outside 1..24 reads as "下面" with "背面").
int MountingValue(int face, int direction);
void MountingOfValue(int value, int& face, int& direction);

// Coefficients, typed as digits with at most one '.' and one decimal.
// The editor's check: not empty, at most one '.', only digits besides it, and
// exactly one byte after it (bytes of the system code page).
bool IsCoefficientText(const AnsiString& text);
// The check of its range for a coefficient text: 0.1 to 99.9.
bool CoefficientInRange(const AnsiString& text);
// The text as a number times ten, truncated toward zero (read the same way in
// every locale); raises EConvertError for text that is no coefficient.
int CoefficientTimesTen(const UnicodeString& text);
// The stored form: the digits of k padded with "0" to 8 characters (the last 8
// characters of "00000000" followed by the digits).
UnicodeString CoefficientStoredText(int k);
// The coefficient a stored k stands for: k / 10, or the default (4.0 for the
// speed, 2.0 for the engine speed) when k is 0.
double SpeedCoefficientOf(int k);
double EngineCoefficientOf(int k);
// The coefficient as the editor shows it: the shortest decimal text (4, 4.5, 63.7).
UnicodeString CoefficientText(double coefficient);

// Speed limit: the stored pulse rate of a speed list index (0 for index 0) with
// the speed coefficient k stored in the same write, and the list index of a
// stored rate with the coefficient c as read (0: off).
int SpeedLimitValue(int index, int k);
int SpeedIndexOfLimit(int stored, double c);
// Engine-speed limit: the same for the engine-speed list.
int EngineLimitValue(int index, int k);
int EngineIndexOfLimit(int stored, double c);
