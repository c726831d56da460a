/*
 * Converts between the editor's choices and the 19 values of the recorder's settings file, and
 * locates, reads and writes that file on the card. EncodeChoices maps each choice to its stored
 * value through the parallel tables and the limit formulas, which go through Mul32, ToFloat and
 * Truncate to repeat the recorder's integer and single-precision steps. The *IndexOf* and *OfValue
 * functions map stored values back to list indices. The Keys table drives both
 * ReadRecorderSettings and WriteRecorderSettings, so both visit the same keys in the same order.
 * Every path is passed through OnCard before the file is touched.
 */
#include "settings/RecorderSettings.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include <rtl/Exception.h>
#include <rtl/SysUtils.h>
#include <win/Drives.h>

namespace setupini {

// GCaptions and GTable share indices: "0.5G" at index 5 stores 8, that is 8/16 G, and "-" at index
// 0 stores 0.
const char16_t* const GCaptions[GChoices] = {u"-",    u"0.2G", u"0.25G", u"0.3G", u"0.4G", u"0.5G",
                                             u"0.6G", u"0.7G", u"0.8G",  u"0.9G", u"1.0G"};
const int GTable[GChoices] = {0, 3, 4, 5, 6, 8, 10, 11, 13, 14, 16};
const char16_t* const StopTimerCaptions[StopTimerChoices] = {
    u"使用しない", u"1分",  u"2分",  u"3分",  u"4分",  u"5分",   u"10分",  u"15分",
    u"20分",       u"30分", u"45分", u"60分", u"90分", u"120分", u"150分", u"180分"};
const int StopTimerMinutes[StopTimerChoices] = {0, 1, 2, 3, 4, 5, 10, 15, 20, 30, 45, 60, 90, 120, 150, 180};
const char16_t* const FaceNames[Faces] = {u"上面", u"下面", u"左面", u"右面", u"前面", u"背面"};
// Opposite faces pair up as (背面, 前面), (上面, 下面), (左面, 右面); a downward
// face allows the two pairs without it, in that order.
const int MovingDirections[Faces][4] = {
    {5, 4, 2, 3},  // 上面
    {5, 4, 2, 3},  // 下面
    {5, 4, 0, 1},  // 左面
    {5, 4, 0, 1},  // 右面
    {0, 1, 2, 3},  // 前面
    {0, 1, 2, 3},  // 背面
};

}  // namespace setupini

namespace {

using namespace setupini;

// The stored value of face f's first moving direction: 下面 1, 上面 5, 左面 9,
// 右面 13, 前面 17, 背面 21.
const int MountingBase[Faces] = {5, 1, 9, 13, 17, 21};

// A product of 32-bit integers as the recorder computes it (wrapping).
int32_t Mul32(int32_t a, int32_t b) {
  // The multiplication is done unsigned, so it wraps modulo 2^32 without signed overflow, and the
  // cast back gives the wrapped value. For example, 65536 × 65536 gives 0.
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// A double truncated toward zero into an int, for values known to fit.
int Truncate(double v) { return static_cast<int>(std::trunc(v)); }

// A double rounded to single precision; beyond its range, infinity (as the
// processor gives it).
float ToFloat(double v) {
  // Converting a finite double outside float's range with static_cast is undefined in C++, so such
  // a value is mapped to an infinity explicitly.
  if (std::isfinite(v) && std::fabs(v) > std::numeric_limits<float>::max())
    return v > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

}  // namespace

TRecorderSettings EncodeChoices(const TRecorderChoices& c) {
  TRecorderSettings s;
  s.VideoQsel = c.VideoQsel;
  s.CamMode = c.CamMode;
  s.AudioRec = c.SoundOff ? 1 : 0;
  s.ProtectEvfile = c.OverwriteForbidden ? 0 : 1;
  s.DriveAlert = c.WarningOff ? 1 : 0;
  s.RecStopTimer = StopMinutesOfIndex(c.StopTimerIndex);
  // StrToInt runs only when FileNotice is set; otherwise the count text is ignored and 0 is
  // stored. The same holds for IdlingMinutes.
  s.EventNumInfo = c.FileNotice ? StrToInt(c.FileCount) : 0;
  s.Id2 = c.VehicleNumber;
  // The limits take the coefficients as the file will hold them.
  const UnicodeString id3 = CoefficientStoredText(CoefficientTimesTen(c.SpeedCoefficient));
  const UnicodeString id4 = CoefficientStoredText(CoefficientTimesTen(c.EngineCoefficient));
  s.Id3 = StrToIntDef(id3, TRecorderSettings().Id3);
  s.Id4 = StrToIntDef(id4, TRecorderSettings().Id4);
  // A cleared check stores 0 whatever the index.
  s.BrakeLimit = c.Brake ? GValueOfIndex(c.BrakeIndex) : 0;
  s.AccelLimit = c.Accel ? GValueOfIndex(c.AccelIndex) : 0;
  s.SteeringLimit = c.Steering ? GValueOfIndex(c.SteeringIndex) : 0;
  // The limit uses the s.Id3 just computed, not the typed text: index 6 with k 40 stores 42.
  s.SpeedLimit = c.OverSpeed ? SpeedLimitValue(c.SpeedIndex, s.Id3) : 0;
  s.EngineRotLimit = c.OverRev ? EngineLimitValue(c.EngineIndex, s.Id4) : 0;
  s.IdlingLimit = c.Idling ? StrToInt(c.IdlingMinutes) : 0;
  s.ExtEventEnable = c.ContactEvent ? 1 : 0;
  s.ExtEventLogic = c.ContactNegative ? 1 : 0;
  s.GPosition = MountingValue(c.Face, c.Direction);
  return s;
}

namespace {

// The keys in their write order with the member each one holds: a number, a
// text, or a coefficient (a number read, written as 8 digits).
struct KeyEntry {
  // Each entry sets exactly one of number and text. The coefficient flag matters only for number
  // entries.
  UnicodeString key;
  int TRecorderSettings::*number;
  UnicodeString TRecorderSettings::*text;
  bool coefficient;
};
const KeyEntry Keys[] = {
    {KeyVideoQsel, &TRecorderSettings::VideoQsel, nullptr, false},
    {KeyCamMode, &TRecorderSettings::CamMode, nullptr, false},
    {KeyAudioRec, &TRecorderSettings::AudioRec, nullptr, false},
    {KeyProtectEvfile, &TRecorderSettings::ProtectEvfile, nullptr, false},
    {KeyDriveAlert, &TRecorderSettings::DriveAlert, nullptr, false},
    {KeyRecStopTimer, &TRecorderSettings::RecStopTimer, nullptr, false},
    {KeyEventNumInfo, &TRecorderSettings::EventNumInfo, nullptr, false},
    {KeyId2, nullptr, &TRecorderSettings::Id2, false},
    {KeyId3, &TRecorderSettings::Id3, nullptr, true},
    {KeyId4, &TRecorderSettings::Id4, nullptr, true},
    {KeyBrakeLimit, &TRecorderSettings::BrakeLimit, nullptr, false},
    {KeyAccelLimit, &TRecorderSettings::AccelLimit, nullptr, false},
    {KeySteeringLimit, &TRecorderSettings::SteeringLimit, nullptr, false},
    {KeySpeedLimit, &TRecorderSettings::SpeedLimit, nullptr, false},
    {KeyEngineRotLimit, &TRecorderSettings::EngineRotLimit, nullptr, false},
    {KeyIdlingLimit, &TRecorderSettings::IdlingLimit, nullptr, false},
    {KeyExtEventEnable, &TRecorderSettings::ExtEventEnable, nullptr, false},
    {KeyExtEventLogic, &TRecorderSettings::ExtEventLogic, nullptr, false},
    {KeyGPosition, &TRecorderSettings::GPosition, nullptr, false},
};

// An integer key: a whole decimal number (a sign, then digits) that fits 32
// bits, else def. No hexadecimal: the recorder reads none.
int ReadWholeNumber(TCustomIniFile& ini, const UnicodeString& key, int def) {
  static const UnicodeString section(Section);
  const UnicodeString read = ini.ReadString(section, key, UnicodeString());
  const std::u16string& text = read.str();
  // The sign is skipped. If nothing follows it, or the text is empty, i equals the size and def is
  // returned.
  size_t i = text.empty() || (text[0] != u'-' && text[0] != u'+') ? 0 : 1;
  if (i == text.size()) return def;
  long long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return def;
    value = value * 10 + (text[i] - u'0');
    // The loop stops as soon as the magnitude passes 2^31, so long digit strings cannot overflow.
    // 2147483648 itself is let through because "-2147483648" is INT32_MIN.
    if (value > 2147483648LL) return def;
  }
  if (text[0] == u'-') value = -value;
  // "2147483648" and "+2147483648" pass the loop but fail here and give def.
  return value >= INT32_MIN && value <= INT32_MAX ? static_cast<int>(value) : def;
}

}  // namespace

TRecorderSettings ReadRecorderSettings(TCustomIniFile& ini) {
  const TRecorderSettings defaults;
  TRecorderSettings s;
  for (const KeyEntry& e : Keys) {
    if (e.text)
      s.*e.text = ini.ReadString(Section, e.key, defaults.*e.text);
    else
      s.*e.number = ReadWholeNumber(ini, e.key, defaults.*e.number);
  }
  return s;
}

void WriteRecorderSettings(TCustomIniFile& ini, const TRecorderSettings& s) {
  for (const KeyEntry& e : Keys) {
    if (e.text)
      ini.WriteString(Section, e.key, s.*e.text);
    else if (e.coefficient)
      ini.WriteString(Section, e.key, CoefficientStoredText(s.*e.number));
    else
      ini.WriteInteger(Section, e.key, s.*e.number);
  }
}

namespace {

// The recorder's file as its card holds it, or "" when a link on the card
// stands on the way.
UnicodeString OnCard(const UnicodeString& fileName) { return CardPath(CardRootOf(ExtractFileDir(fileName)), fileName); }

}  // namespace

UnicodeString RecorderFilePath(const UnicodeString& folder, const UnicodeString& name) {
  const UnicodeString plain = ExcludeTrailingPathDelimiter(folder) + u"/" + name;
  const UnicodeString onCard = OnCard(plain);
  return onCard.IsEmpty() ? plain : onCard;
}

UnicodeString RecorderFileToRead(const UnicodeString& fileName) {
  const UnicodeString path = OnCard(fileName);
  const int attr = path.IsEmpty() ? -1 : FileGetAttr(path);
  // A missing file gives attr -1 and keeps the path, so the read sees no file. Only an existing
  // entry with faSysFile becomes "".
  return attr != -1 && (attr & faSysFile) ? UnicodeString() : path;
}

void SaveRecorderSettings(const UnicodeString& fileName, const TRecorderSettings& settings) {
  const UnicodeString path = OnCard(fileName);
  // Raising before TMemIniFile is built means nothing is written when a link stands on the way.
  if (path.IsEmpty()) throw EIniFileException(fileName + u" に書き込めません");
  std::unique_ptr<TMemIniFile> ini;
  try {
    ini = std::make_unique<TMemIniFile>(path);
  } catch (const EIniFileException&) {
    // What cannot be read (a folder of that name) cannot be written either.
    throw EIniFileException(fileName + u" に書き込めません");
  }
  // The existing text is loaded, the 19 keys are replaced or added in memory, and then UpdateFile
  // writes it. Exceptions from these two calls pass through unchanged.
  WriteRecorderSettings(*ini, settings);
  ini->UpdateFile();
}

void WriteClockFile(const UnicodeString& fileName, const AnsiString& record) {
  const UnicodeString path = OnCard(fileName);
  if (path.IsEmpty() || !WriteFileAtomically(path, record.data(), static_cast<size_t>(record.Length()), false))
    throw EFCreateError(fileName + u" に書き込めません");
}

int GValueOfIndex(int index) { return index >= 1 && index < GChoices ? GTable[index] : 0; }

int GIndexOfValue(int value) {
  for (int i = 0; i < GChoices; ++i)
    if (GTable[i] == value) return i;
  return 3;
}

int StopMinutesOfIndex(int index) { return index >= 0 && index < StopTimerChoices ? StopTimerMinutes[index] : 0; }

int StopIndexOfMinutes(int minutes) {
  for (int i = 0; i < StopTimerChoices; ++i)
    if (StopTimerMinutes[i] == minutes) return i;
  return 0;
}

int MountingValue(int face, int direction) {
  if (face < 0 || face >= Faces || direction < 0 || direction > 3) return 1;
  return MountingBase[face] + direction;
}

// face and direction start at 1 and 0, the result for values outside 1..24. The bases lie 4 apart
// and cover 1..24, so exactly one face matches. Every base is 1 mod 4, so (value − 1) % 4 gives
// the direction: 7 gives face 0 and direction 2, the inverse of MountingValue(0, 2).
void MountingOfValue(int value, int& face, int& direction) {
  face = 1;
  direction = 0;
  if (value < 1 || value > 24) return;
  for (int f = 0; f < Faces; ++f)
    if (value >= MountingBase[f] && value < MountingBase[f] + 4) face = f;
  direction = (value - 1) % 4;
}

bool IsCoefficientText(const AnsiString& text) {
  const std::string& t = text.str();
  if (t.empty()) return false;
  size_t dot = t.find('.');
  // Rejects a second '.' and any '.' not followed by exactly one character: "4." and "4.55" fail,
  // ".5" passes.
  if (dot != std::string::npos && (t.find('.', dot + 1) != std::string::npos || dot + 2 != t.size())) return false;
  for (size_t i = 0; i < t.size(); ++i)
    if (i != dot && (t[i] < '0' || t[i] > '9')) return false;
  return true;
}

bool CoefficientInRange(const AnsiString& text) {
  if (!IsCoefficientText(text)) return false;
  // With one decimal at most the value is k / 10 exactly: 0.1 to 99.9 is k 1 to 999.
  const std::string& t = text.str();
  size_t dot = t.find('.');
  std::string whole = t.substr(0, dot);
  // Leading zeros are dropped, so "0012.5" gives k 125. An empty whole part counts as 0, so ".5"
  // gives 5 and "0.0" gives 0, which is out of range.
  whole.erase(0, whole.find_first_not_of('0'));
  // Four or more significant digits mean at least 1000 and are refused before stoi.
  if (whole.size() > 3) return false;
  int k = (whole.empty() ? 0 : std::stoi(whole)) * 10 + (dot == std::string::npos ? 0 : t[dot + 1] - '0');
  return k >= 1 && k <= 999;
}

int CoefficientTimesTen(const UnicodeString& text) {
  const std::string t = AnsiString(text).str();
  double value = 0;
  bool ok = IsCoefficientText(AnsiString(t));
  if (ok) {
    auto [end, err] = std::from_chars(t.data(), t.data() + t.size(), value);
    // from_chars must consume the whole text, or the text is refused.
    ok = err == std::errc() && end == t.data() + t.size();
  }
  const double times10 = value * 10;
  // The bound keeps Truncate within int. For example, "4.5" gives 45.
  if (!ok || !(times10 < 2147483648.0))
    throw EConvertError(UnicodeString(u"'") + text + u"' is not a valid floating point value");
  return Truncate(times10);
}

UnicodeString CoefficientStoredText(int k) {
  UnicodeString padded = UnicodeString(u"00000000") + IntToStr(k);
  // SubString is 1-based: "0000000045" has length 10, so characters 3 to 10 give "00000045".
  return padded.SubString(padded.Length() - 7, 8);
}

double SpeedCoefficientOf(int k) { return k == 0 ? 4.0 : k / 10.0; }
double EngineCoefficientOf(int k) { return k == 0 ? 2.0 : k / 10.0; }

UnicodeString CoefficientText(double coefficient) { return FloatToStr(coefficient); }

int SpeedLimitValue(int index, int k) {
  if (index <= 0) return 0;
  // Index 6 with k 40: 6 × 40 × 637 = 152880, / 3600 = 42.47, + 0.5 then truncated gives 42.
  const int32_t p = Mul32(Mul32(index, k), 637);
  const float q = ToFloat(p / 3600.0);
  return Truncate(static_cast<double>(q) + 0.5);
}

int SpeedIndexOfLimit(int stored, double c) {
  const int32_t product = Mul32(stored, 3600);
  // Stored 42 with c 4.0: 42 × 3600 / 637 / 4 = 59.34, / 10 + 0.5 = 6.43, giving index 6.
  const float q = ToFloat(product / 637.0 / c);  // km/h
  const double n = static_cast<double>(q) / 10.0 + 0.5;
  if (!(n >= 1.0)) return 0;  // n <= 0 after truncation (also for no number)
  // Clamped to 12, the last of the 13 speed choices.
  if (n >= 13.0) return 12;
  return Truncate(n);
}

int EngineLimitValue(int index, int k) {
  if (index <= 0) return 0;
  // The integer division by 10 truncates. Index 2 with k 20: 3000 × 20 / 10 = 6000, / 60 = 100, +
  // 0.5 then truncated gives 100.
  const int32_t p = Mul32(Mul32(index + 1, 1000), k) / 10;
  const float q = ToFloat(p / 60.0);
  return Truncate(static_cast<double>(q) + 0.5);
}

int EngineIndexOfLimit(int stored, double c) {
  const int32_t product = Mul32(stored, 60);
  // Stored 100 with c 2.0: 100 × 60 / 2 = 3000, / 1000 + 0.5 = 3.5. Truncated to 3, minus 1 gives
  // index 2, since index i stands for (i + 1) × 1000.
  const float q = ToFloat(product / c);  // rpm
  const double m = static_cast<double>(q) / 1000.0 + 0.5;
  if (!(m >= 2.0)) return 0;  // m <= 1 after truncation
  // Clamped to 9, the last of the 10 engine choices.
  if (m >= 11.0) return 9;
  return Truncate(m) - 1;
}
