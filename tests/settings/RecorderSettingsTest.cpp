// The recorder's settings file: the bytes each choice makes, the merge into an
// existing file, reading every stored value back, and the recorder's arithmetic.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <rtl/Exception.h>
#include <rtl/IniFiles.h>

#include "settings/RecorderSettings.h"
#include "support/TestSupport.h"

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

// The 19 keys in the order the recorder's file holds them after one write.
const char* const WriteOrder[19] = {"VIDEO_QSEL",
                                    "CAM_MODE",
                                    "AUDIO_REC",
                                    "PROTECT_EVFILE",
                                    "DRIVE_ALERT",
                                    "REC_STOP_TIMER",
                                    "EVENT_NUM_INFO",
                                    "ID2",
                                    "ID3",
                                    "ID4",
                                    "BRAKE_LIMIT",
                                    "ACCEL_LIMIT",
                                    "STEERING_LIMIT",
                                    "SPEED_LIMIT",
                                    "ENGINE_ROT_LIMIT",
                                    "IDLING_LIMIT",
                                    "EXT_EVENT_ENABLE",
                                    "EXT_EVENT_LOGIC",
                                    "GPOSITION"};

// A fresh file holding these values, in write order.
std::string Fresh(const std::vector<std::string>& values) {
  // Writes the section header, then one key=value line for each value, with the keys taken in
  // WriteOrder; at most 19 values may be given.
  std::string s = "[KELVOR]\r\n";
  for (size_t i = 0; i < values.size(); ++i) s += std::string(WriteOrder[i]) + "=" + values[i] + "\r\n";
  return s;
}

// The read defaults in write order. ID3 and ID4 are the speed and engine coefficients times ten in
// eight digits, 4.0 and 2.0 here; GPOSITION 1 is the mounting value that invalid choices also
// write.
const std::vector<std::string> Defaults = {"0", "0", "0", "1", "0", "0", "30", "00000000", "00000040", "00000020",
                                           "5", "5", "5", "0", "0", "0", "0",  "0",        "1"};

// Encodes the choices, saves them into a new file in a temporary folder, and returns the file's
// bytes.
std::string Saved(const TRecorderChoices& choices) {
  testsupport::TempDir dir;
  SaveRecorderSettings(UnicodeString(dir.file("setup.ini")), EncodeChoices(choices));
  return ReadFileBytes(dir.file("setup.ini"));
}

}  // namespace

TEST(SetupIni, DefaultChoicesWriteTheReadDefaults) {
  EXPECT_EQ(Saved(TRecorderChoices()), Fresh(Defaults));
  // A missing file reads as the defaults, and those are the default choices' values.
  testsupport::TempDir dir;
  // No file exists at this path, so every key takes its read default.
  TIniFile missing{UnicodeString(dir.file("setup.ini"))};
  EXPECT_EQ(ReadRecorderSettings(missing), TRecorderSettings());
  // The default choices therefore encode to exactly what an empty file reads as.
  EXPECT_EQ(EncodeChoices(TRecorderChoices()), TRecorderSettings());
}

// One row per encoding: each changes a few choices from the defaults and names
// the values (in write order) the file must then hold.
TEST(SetupIni, EveryEncodingByteForByte) {
  struct Row {
    const char* name;
    // Changes a default TRecorderChoices into the row's case.
    void (*change)(TRecorderChoices&);
    std::vector<std::string> values;
  };
  const Row rows[] = {
      {"quality L, camera 3, sound and warning off, overwriting forbidden",
       [](TRecorderChoices& c) {
         // The expected values show: quality 2 and camera 3 are stored as given, SoundOff writes
         // AUDIO_REC=1, OverwriteForbidden writes PROTECT_EVFILE=0, and WarningOff writes
         // DRIVE_ALERT=1.
         c.VideoQsel = 2;
         c.CamMode = 3;
         c.SoundOff = true;
         c.WarningOff = true;
         c.OverwriteForbidden = true;
       },
       {"2", "3", "1", "0", "1", "0", "30", "00000000", "00000040", "00000020", "5", "5", "5", "0", "0", "0", "0", "0", "1"}},
      {"G table: 0.2G, 1.0G and off",
       [](TRecorderChoices& c) {
         // G indices map to stored values: 1 to 3 and 10 to 16. Steering off writes 0, and the
         // untouched default index 3 writes 5.
         c.BrakeIndex = 1;
         c.AccelIndex = 10;
         c.Steering = false;
       },
       {"0", "0", "0", "1", "0", "0", "30", "00000000", "00000040", "00000020", "3", "16", "0", "0", "0", "0", "0", "0", "1"}},
      {"G table: 0.25G, 0.7G, 0.9G",
       [](TRecorderChoices& c) {
         // More of the G table: index 2 stores 4, index 7 stores 11 and index 9 stores 14.
         c.BrakeIndex = 2;
         c.AccelIndex = 7;
         c.SteeringIndex = 9;
       },
       {"0", "0", "0", "1", "0", "0", "30", "00000000", "00000040", "00000020", "4", "11", "14", "0", "0", "0", "0", "0", "1"}},
      {"G box ticked with '-' left chosen stores 0",
       [](TRecorderChoices& c) { c.BrakeIndex = 0; },
       {"0", "0", "0", "1", "0", "0", "30", "00000000", "00000040", "00000020", "0", "5", "5", "0", "0", "0", "0", "0", "1"}},
      {"minutes table: 180 minutes, notice off",
       [](TRecorderChoices& c) {
         // Index 15 stores 180 minutes. With the file notice off, EVENT_NUM_INFO is 0 whatever
         // FileCount holds.
         c.StopTimerIndex = 15;
         c.FileNotice = false;
         c.FileCount = u"100";
       },
       {"0", "0", "0", "1", "0", "180", "0", "00000000", "00000040", "00000020", "5", "5", "5", "0", "0", "0", "0", "0", "1"}},
      {"minutes table: 45 minutes, 8000 files",
       [](TRecorderChoices& c) {
         // Index 10 stores 45 minutes, and with the notice on the typed count 8000 is stored.
         c.StopTimerIndex = 10;
         c.FileCount = u"8000";
       },
       {"0", "0", "0", "1", "0", "45", "8000", "00000000", "00000040", "00000020", "5", "5", "5", "0", "0", "0", "0", "0", "1"}},
      {"speed 60 km/h at 4.0, engine 3000 rpm at 2.0",
       [](TRecorderChoices& c) {
         // At the default coefficients, speed index 6 stores 42 and engine index 2 stores 100;
         // SpeedAndEngineArithmetic checks the same pairs.
         c.OverSpeed = true;
         c.SpeedIndex = 6;
         c.OverRev = true;
         c.EngineIndex = 2;
       },
       {"0", "0", "0", "1", "0", "0", "30", "00000000", "00000040", "00000020", "5", "5", "5", "42", "100", "0", "0", "0", "1"}},
      {"speed 60 km/h at 4.5, engine 5000 rpm at 2.5",
       [](TRecorderChoices& c) {
         // Coefficients are stored as ten times their value in eight digits: 4.5 becomes 00000045
         // and 2.5 becomes 00000025. The limits follow the new coefficients: 48 and 208.
         c.SpeedCoefficient = u"4.5";
         c.EngineCoefficient = u"2.5";
         c.OverSpeed = true;
         c.SpeedIndex = 6;
         c.OverRev = true;
         c.EngineIndex = 4;
       },
       {"0", "0", "0", "1", "0", "0", "30", "00000000", "00000045", "00000025", "5", "5", "5", "48", "208", "0", "0", "0", "1"}},
      {"coefficients 99.9 and 63.7 at the top speeds",
       [](TRecorderChoices& c) {
         // The largest coefficients with the top speed items give the largest limits in the table,
         // 2121 and 10617.
         c.SpeedCoefficient = u"99.9";
         c.EngineCoefficient = u"63.7";
         c.OverSpeed = true;
         c.SpeedIndex = 12;
         c.OverRev = true;
         c.EngineIndex = 9;
       },
       {"0", "0", "0", "1", "0", "0", "30", "00000000", "00000999", "00000637", "5", "5", "5", "2121", "10617", "0", "0",
        "0", "1"}},
      {"coefficient 0.1: 10 km/h stores 0",
       [](TRecorderChoices& c) {
         c.SpeedCoefficient = u"0.1";
         c.EngineCoefficient = u"12";
         c.OverSpeed = true;
         c.SpeedIndex = 1;
         c.OverRev = true;
         c.EngineIndex = 1;
       },
       {"0", "0", "0", "1", "0", "0", "30", "00000000", "00000001", "00000120", "5", "5", "5", "0", "400", "0", "0", "0", "1"}},
      {"limit boxes ticked with '-' store 0",
       [](TRecorderChoices& c) {
         // Ticked boxes with index 0 ("-") still store 0.
         c.OverSpeed = true;
         c.OverRev = true;
       },
       {"0", "0", "0", "1", "0", "0", "30", "00000000", "00000040", "00000020", "5", "5", "5", "0", "0", "0", "0", "0", "1"}},
      {"speed chosen but box cleared stores 0",
       [](TRecorderChoices& c) {
         // Indices chosen while OverSpeed and OverRev stay false store 0.
         c.SpeedIndex = 6;
         c.EngineIndex = 6;
       },
       {"0", "0", "0", "1", "0", "0", "30", "00000000", "00000040", "00000020", "5", "5", "5", "0", "0", "0", "0", "0", "1"}},
      {"idling 12 minutes, contact input negative, vehicle number",
       [](TRecorderChoices& c) {
         // IDLING_LIMIT takes the minutes, the contact input writes 1 to both EXT_EVENT keys, and
         // the vehicle number goes into ID2 as typed.
         c.Idling = true;
         c.IdlingMinutes = u"12";
         c.ContactEvent = true;
         c.ContactNegative = true;
         c.VehicleNumber = u"KX4711ZQ";
       },
       {"0", "0", "0", "1", "0", "0", "30", "KX4711ZQ", "00000040", "00000020", "5", "5", "5", "0", "0", "12", "1", "1", "1"}},
      {"idling box cleared keeps its minutes out",
       [](TRecorderChoices& c) {
         // With Idling false the minutes are not stored, but ContactNegative still writes
         // EXT_EVENT_LOGIC=1 without ContactEvent.
         c.Idling = false;
         c.IdlingMinutes = u"12";
         c.ContactNegative = true;
       },
       {"0", "0", "0", "1", "0", "0", "30", "00000000", "00000040", "00000020", "5", "5", "5", "0", "0", "0", "0", "1", "1"}},
      {"mounting: back face down, right face forward",
       [](TRecorderChoices& c) {
         c.Face = 5;
         c.Direction = 3;
       },
       {"0", "0", "0", "1", "0", "0", "30", "00000000", "00000040", "00000020", "5", "5", "5", "0", "0", "0", "0", "0", "24"}},
      {"mounting: top face down, front face forward",
       [](TRecorderChoices& c) {
         c.Face = 0;
         c.Direction = 1;
       },
       {"0", "0", "0", "1", "0", "0", "30", "00000000", "00000040", "00000020", "5", "5", "5", "0", "0", "0", "0", "0", "6"}},
      {"mounting: no moving direction stores 1",
       [](TRecorderChoices& c) {
         // Direction -1 makes the stored value 1 whatever the face is.
         c.Face = 2;
         c.Direction = -1;
       },
       {"0", "0", "0", "1", "0", "0", "30", "00000000", "00000040", "00000020", "5", "5", "5", "0", "0", "0", "0", "0", "1"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts from the default choices.
    TRecorderChoices choices;
    row.change(choices);
    EXPECT_EQ(Saved(choices), Fresh(row.values));
  }
}

// Saving into an existing file must keep its comment, its other sections, and the unknown key
// FIRMWARE_ONLY.
TEST(SetupIni, WritingIntoAnExistingFileKeepsWhatItDoesNotTouch) {
  testsupport::TempDir dir;
  const std::string path = dir.file("setup.ini");
  WriteFileBytes(path,
                 "; recorder firmware 2.1\r\n"
                 "[NETWORK]\r\nHOST=192.0.2.1\r\n"
                 "[kelvor]\r\nGPOSITION=7\r\nFIRMWARE_ONLY=abc\r\nid3=00000050\r\nVIDEO_QSEL=1\r\n\r\n"
                 "[TAIL]\r\nX=1\r\n");
  TRecorderChoices choices;
  choices.OverSpeed = true;
  choices.SpeedIndex = 6;
  // OverSpeed with speed index 6 makes SPEED_LIMIT=42 in the expected bytes.
  SaveRecorderSettings(UnicodeString(path), EncodeChoices(choices));
  // The section is found despite its lower-case name. Keys already present are rewritten in place
  // with their own spelling (id3), missing keys are added in write order after the section's last
  // key and before its blank line, and the other sections stay as they were.
  EXPECT_EQ(
      ReadFileBytes(path),
      "; recorder firmware 2.1\r\n"
      "[NETWORK]\r\nHOST=192.0.2.1\r\n"
      "[kelvor]\r\nGPOSITION=1\r\nFIRMWARE_ONLY=abc\r\nid3=00000040\r\nVIDEO_QSEL=0\r\n"
      "CAM_MODE=0\r\nAUDIO_REC=0\r\nPROTECT_EVFILE=1\r\nDRIVE_ALERT=0\r\nREC_STOP_TIMER=0\r\nEVENT_NUM_INFO=30\r\n"
      "ID2=00000000\r\nID4=00000020\r\nBRAKE_LIMIT=5\r\nACCEL_LIMIT=5\r\nSTEERING_LIMIT=5\r\nSPEED_LIMIT=42\r\n"
      "ENGINE_ROT_LIMIT=0\r\nIDLING_LIMIT=0\r\nEXT_EVENT_ENABLE=0\r\nEXT_EVENT_LOGIC=0\r\n\r\n"
      "[TAIL]\r\nX=1\r\n");
}

// A save, a read and a second save reproduce the first file byte for byte.
TEST(SetupIni, LoadWriteRoundTrips) {
  testsupport::TempDir dir;
  const std::string path = dir.file("setup.ini");
  TRecorderSettings settings;
  settings.VideoQsel = 1;
  settings.CamMode = 4;
  settings.RecStopTimer = 90;
  settings.EventNumInfo = 7999;
  settings.Id2 = u"1234567Z";
  // Integer coefficients come back in their eight-digit stored form, 637 as 00000637.
  settings.Id3 = 637;
  settings.Id4 = 1;
  settings.BrakeLimit = 13;
  settings.SpeedLimit = 1000;
  settings.EngineRotLimit = 33;
  settings.IdlingLimit = 99;
  settings.GPosition = 18;
  SaveRecorderSettings(UnicodeString(path), settings);
  const std::string first = ReadFileBytes(path);
  TIniFile ini{UnicodeString(path)};
  EXPECT_EQ(ReadRecorderSettings(ini), settings);
  SaveRecorderSettings(UnicodeString(path), ReadRecorderSettings(ini));
  EXPECT_EQ(ReadFileBytes(path), first);
}

TEST(SetupIni, ReadingValuesAndDefaults) {
  testsupport::TempDir dir;
  const std::string path = dir.file("setup.ini");
  WriteFileBytes(path,
                 "[Kelvor]\r\n ID3 = 00000045 \r\nID4=abc\r\nBRAKE_LIMIT=0x10\r\nSPEED_LIMIT=\r\nID2=kx47\r\n"
                 "GPOSITION=011\r\n[KELVOR]\r\nCAM_MODE=4\r\n");
  // The file's section name differs in letter case, and a second section with the same name
  // follows it.
  TIniFile ini{UnicodeString(path)};
  TRecorderSettings s = ReadRecorderSettings(ini);
  EXPECT_EQ(s.Id3, 45);        // leading zeros are decimal
  EXPECT_EQ(s.Id4, 20);        // not a number: the default
  EXPECT_EQ(s.BrakeLimit, 5);  // hexadecimal is no whole decimal number: the default
  EXPECT_EQ(s.SpeedLimit, 0);  // empty: the default
  // ID2 is read as text, without padding or case change.
  EXPECT_EQ(s.Id2, UnicodeString(u"kx47"));
  EXPECT_EQ(s.GPosition, 11);
  EXPECT_EQ(s.CamMode, 0);  // only the first section of the name counts
}

// An integer key holds a whole decimal number; anything else, hexadecimal in
// every spelling included, reads as the key's read default.
TEST(SetupIni, IntegerKeysReadWholeDecimalNumbersOnly) {
  // Each row writes a file holding one key and checks both that key's value and that every other
  // member keeps its default.
  testsupport::TempDir dir;
  const std::string path = dir.file("setup.ini");
  using T = TRecorderSettings;
  struct Row {
    const char* name;
    const char* key;
    // A pointer to a member, so one row type can reach any integer field.
    int T::*member;
    const char* value;
    int read;
  } rows[] = {
      {"decimal", "BRAKE_LIMIT", &T::BrakeLimit, "16", 16},
      {"leading zeros", "ID3", &T::Id3, "00000045", 45},
      {"negative", "IDLING_LIMIT", &T::IdlingLimit, "-5", -5},
      {"plus sign", "IDLING_LIMIT", &T::IdlingLimit, "+7", 7},
      {"blanks around", "CAM_MODE", &T::CamMode, " 3\t", 3},
      {"largest", "SPEED_LIMIT", &T::SpeedLimit, "2147483647", 2147483647},
      {"smallest", "SPEED_LIMIT", &T::SpeedLimit, "-2147483648", INT32_MIN},
      {"0x prefix", "BRAKE_LIMIT", &T::BrakeLimit, "0x10", 5},
      {"0X prefix", "ACCEL_LIMIT", &T::AccelLimit, "0X20", 5},
      {"$ prefix", "IDLING_LIMIT", &T::IdlingLimit, "$10", 0},
      {"negative 0x", "IDLING_LIMIT", &T::IdlingLimit, "-0x5", 0},
      {"x prefix", "GPOSITION", &T::GPosition, "x10", 1},
      {"hexadecimal digits", "EVENT_NUM_INFO", &T::EventNumInfo, "1F", 30},
      {"exponent", "EVENT_NUM_INFO", &T::EventNumInfo, "1e2", 30},
      {"decimal point", "ID4", &T::Id4, "00000020.5", 20},
      {"blank inside", "IDLING_LIMIT", &T::IdlingLimit, "1 0", 0},
      {"sign alone", "PROTECT_EVFILE", &T::ProtectEvfile, "-", 1},
      {"beyond 32 bits", "SPEED_LIMIT", &T::SpeedLimit, "2147483648", 0},
      {"far beyond 32 bits", "ENGINE_ROT_LIMIT", &T::EngineRotLimit, "-99999999999999999999", 0},
      {"full-width digit", "CAM_MODE", &T::CamMode, "\x82\x52", 0},
  };
  // Each row writes the file again, so keys never carry over from an earlier row.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WriteFileBytes(path, std::string("[KELVOR]\r\n") + row.key + "=" + row.value + "\r\n");
    TIniFile ini{UnicodeString(path)};
    T expected;
    // The expected settings are all defaults except this one member.
    expected.*row.member = row.read;
    EXPECT_EQ(ReadRecorderSettings(ini).*row.member, row.read);
    EXPECT_EQ(ReadRecorderSettings(ini), expected);  // the other keys keep their defaults
  }
}

// A save either writes the whole file or fails with an exception and leaves what was there.
TEST(SetupIni, WholeOrNothing) {
  testsupport::TempDir dir;
  // The card's folder is gone: nothing is created, the caller hears of it.
  EXPECT_THROW(SaveRecorderSettings(UnicodeString(dir.file("gone/setup.ini")), TRecorderSettings()), EIniFileException);
  // A file that cannot be read is not replaced by the 19 keys alone.
  const std::string folder = dir.file("setup.ini");
  // A folder named setup.ini cannot be read as the existing file, so the save throws and does not
  // replace it.
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  EXPECT_THROW(SaveRecorderSettings(UnicodeString(folder), TRecorderSettings()), EIniFileException);
  // A value that is no number fails before anything is written.
  const std::string path = dir.file("card/setup.ini");
  ASSERT_EQ(mkdir(dir.file("card").c_str(), 0755), 0);
  // EncodeChoices throws EConvertError for minutes that are not a number and for a comma decimal,
  // so a save fed from it never starts and this file is unchanged.
  WriteFileBytes(path, "[KELVOR]\r\nVIDEO_QSEL=1\r\n");
  TRecorderChoices choices;
  choices.Idling = true;
  choices.IdlingMinutes = u"1x";
  EXPECT_THROW(EncodeChoices(choices), EConvertError);
  choices = TRecorderChoices();
  choices.SpeedCoefficient = u"4,5";
  EXPECT_THROW(EncodeChoices(choices), EConvertError);
  EXPECT_EQ(ReadFileBytes(path), "[KELVOR]\r\nVIDEO_QSEL=1\r\n");
}

// What stands where a recorder's file should be: a file is read, anything else
// (a pipe, socket or device of that name) reads as no file and is never opened.
TEST(SetupIni, OnlyAFileIsReadAsTheRecordersFile) {
  testsupport::TempDir dir;
  const std::string path = dir.file("setup.ini");
  WriteFileBytes(path, "[KELVOR]\r\nVIDEO_QSEL=1\r\n");
  // RecorderFileToRead returns the path for a regular file and also for a missing one.
  EXPECT_EQ(RecorderFileToRead(UnicodeString(path)), UnicodeString(path));
  std::filesystem::remove(path);
  EXPECT_EQ(RecorderFileToRead(UnicodeString(path)), UnicodeString(path)) << "a missing file is the name";
  // The check runs once for each kind of special entry placed at the path. Reading gives an empty
  // name, the settings save throws EIniFileException, and the clock file write throws
  // EFCreateError.
  testsupport::ForEachSpecialEntry(path, "the recorder's file that is a", [&](testsupport::SpecialEntry) {
    EXPECT_TRUE(RecorderFileToRead(UnicodeString(path)).IsEmpty());
    EXPECT_THROW(SaveRecorderSettings(UnicodeString(path), TRecorderSettings()), EIniFileException);
    EXPECT_THROW(WriteClockFile(UnicodeString(path), "2024/05/17 13:45\r\n"), EFCreateError);
  });
}

TEST(SetupIniTables, GAndMinutesAndMounting) {
  struct G {
    int value, index;
  } g[] = {{0, 0},   {3, 1}, {4, 2}, {5, 3}, {6, 4}, {8, 5},  {10, 6}, {11, 7}, {13, 8}, {14, 9},
           {16, 10}, {1, 3}, {2, 3}, {7, 3}, {9, 3}, {12, 3}, {15, 3}, {17, 3}, {-3, 3}, {255, 3}};
  // The stored values 0, 3, 4, 5, 6, 8, 10, 11, 13, 14 and 16 are indices 0 to 10; any other
  // value, negative or 255 included, reads as index 3.
  for (const G& c : g) EXPECT_EQ(GIndexOfValue(c.value), c.index) << c.value;
  // Indices 1 to 10 round-trip; index 0 and out-of-range indices give the value 0.
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(GIndexOfValue(GValueOfIndex(i)), i);
  for (int i : {0, -1, 11}) EXPECT_EQ(GValueOfIndex(i), 0);

  // Every stop-timer index round-trips; minutes not in the table (7, -1, 181, 6) read as index 0,
  // and index 13 is 120 minutes.
  for (int i = 0; i < setupini::StopTimerChoices; ++i) EXPECT_EQ(StopIndexOfMinutes(StopMinutesOfIndex(i)), i);
  for (int m : {7, -1, 181, 6}) EXPECT_EQ(StopIndexOfMinutes(m), 0) << m;
  EXPECT_EQ(StopMinutesOfIndex(13), 120);

  // Every stored value 1..24 reads as one face and direction and writes back.
  const char16_t* const expectFace[25] = {nullptr, u"下面", u"下面", u"下面", u"下面", u"上面", u"上面",
                                          u"上面", u"上面", u"左面", u"左面", u"左面", u"左面", u"右面",
                                          u"右面", u"右面", u"右面", u"前面", u"前面", u"前面", u"前面",
                                          u"背面", u"背面", u"背面", u"背面"};
  // The value gives a face by the table above and a direction of (v-1)%4, and the pair writes the
  // same value back; for example 18 is face 前面 with direction 1.
  for (int v = 1; v <= 24; ++v) {
    int face = -1, direction = -1;
    MountingOfValue(v, face, direction);
    EXPECT_EQ(UnicodeString(setupini::FaceNames[face]), UnicodeString(expectFace[v])) << v;
    EXPECT_EQ(direction, (v - 1) % 4);
    EXPECT_EQ(MountingValue(face, direction), v);
  }
  int face, direction;
  // MovingDirections[face][direction] gives the index of the face that points forward.
  MountingOfValue(18, face, direction);  // 前面 down, 下面 forward
  EXPECT_EQ(UnicodeString(setupini::FaceNames[setupini::MovingDirections[face][direction]]), UnicodeString(u"下面"));
  MountingOfValue(11, face, direction);  // 左面 down, 上面 forward
  EXPECT_EQ(UnicodeString(setupini::FaceNames[setupini::MovingDirections[face][direction]]), UnicodeString(u"上面"));
  // Values outside 1 to 24 read as face 1 with direction 0, which is what value 1 reads as.
  for (int v : {0, 25, -1}) {
    MountingOfValue(v, face, direction);
    EXPECT_EQ(face, 1);
    EXPECT_EQ(direction, 0);
  }
  // A face outside 0 to 5 or a direction outside 0 to 3 writes 1.
  for (auto [f, d] : {std::pair{6, 0}, {-1, 0}, {0, 4}, {3, -1}}) EXPECT_EQ(MountingValue(f, d), 1);
  // Each face's moving directions are the four faces at right angles to it.
  const int opposite[6] = {1, 0, 3, 2, 5, 4};
  for (int f = 0; f < 6; ++f)
    for (int d = 0; d < 4; ++d) {
      EXPECT_NE(setupini::MovingDirections[f][d], f);
      EXPECT_NE(setupini::MovingDirections[f][d], opposite[f]);
    }
}

TEST(SetupIniTables, CoefficientTexts) {
  struct Text {
    const char* text;
    bool form, range;
  } texts[] = {{"99.9", true, true},   {"0.1", true, true},   {"12", true, true},     {"4.0", true, true},
               {".5", true, true},     {"0099", true, true},  {"0100", true, false},  {"100", true, false},
               {"0", true, false},     {"0.0", true, false},  {"4.25", false, false}, {"4.", false, false},
               {"1.2.", false, false}, {"abc", false, false}, {"", false, false},     {"-4", false, false},
               {" 4", false, false},   {"4,5", false, false}};
  // The form allows digits with at most one decimal digit and an optional leading point. The range
  // is 0.1 to 99.9, so 0099 passes, while 0100 and 0 fail; a sign, a blank, a comma or a second
  // decimal digit fail the form.
  for (const Text& t : texts) {
    EXPECT_EQ(IsCoefficientText(t.text), t.form) << t.text;
    EXPECT_EQ(CoefficientInRange(t.text), t.range) << t.text;
  }
  EXPECT_FALSE(IsCoefficientText(AnsiString(UnicodeString(u"４"))));  // full-width digit
  // Every coefficient the editor allows converts to exactly ten times itself.
  for (int k = 1; k <= 999; ++k) {
    // For k=45 the text is "4.5", and for k=40 it is "4" with no decimal part.
    UnicodeString text = IntToStr(k / 10) + (k % 10 ? UnicodeString(u".") + IntToStr(k % 10) : UnicodeString());
    ASSERT_EQ(CoefficientTimesTen(text), k) << text.Utf8();
    // The ".0" spelling (k=40 as "4.0") converts as well.
    ASSERT_EQ(CoefficientTimesTen(IntToStr(k / 10) + u"." + IntToStr(k % 10)), k);
    // The coefficient as a number turns back into the shortest text, the same one built above.
    ASSERT_EQ(CoefficientText(SpeedCoefficientOf(k)), text);
  }
  EXPECT_EQ(CoefficientStoredText(45), UnicodeString(u"00000045"));
  EXPECT_EQ(CoefficientStoredText(637), UnicodeString(u"00000637"));
  // Only the last eight digits are kept: 123456789 becomes 23456789.
  EXPECT_EQ(CoefficientStoredText(123456789), UnicodeString(u"23456789"));
  // A stored 0 reads as the default coefficients, 4.0 and 2.0.
  EXPECT_EQ(SpeedCoefficientOf(0), 4.0);
  EXPECT_EQ(EngineCoefficientOf(0), 2.0);
  EXPECT_EQ(CoefficientText(4.0), UnicodeString(u"4"));
}

TEST(SetupIniTables, SpeedAndEngineArithmetic) {
  // The examples: written and read back.
  EXPECT_EQ(SpeedLimitValue(6, 40), 42);
  EXPECT_EQ(SpeedIndexOfLimit(42, 4.0), 6);
  EXPECT_EQ(SpeedLimitValue(6, 45), 48);
  EXPECT_EQ(EngineLimitValue(2, 20), 100);
  EXPECT_EQ(EngineIndexOfLimit(100, 2.0), 2);
  EXPECT_EQ(EngineLimitValue(4, 25), 208);
  // Reading limits and boundaries.
  struct Read {
    const char* name;
    int stored;
    double c;
    int index;
  } speeds[] = {{"5000 at 4.0 is the top item", 5000, 4.0, 12},
                {"negative is off", -5, 4.0, 0},
                {"a product past 32 bits wraps negative: off", 700000, 4.0, 0},
                {"1 at 0.1 reads as 60 km/h", 1, 0.1, 6},
                {"4 at 0.5 reads as 50 km/h", 4, 0.5, 5},
                {"0 is off", 0, 4.0, 0}},
    engines[] = {
        {"33 at 2.0 is off", 33, 2.0, 0},      {"49 at 2.0 is off", 49, 2.0, 0},
        {"50 at 2.0 is 2000 rpm", 50, 2.0, 1}, {"1000 at 2.0 is the top item", 1000, 2.0, 9},
        {"negative is off", -100, 2.0, 0},     {"a product past 32 bits wraps negative: off", 40000000, 2.0, 0}};
  // A stored value of 700000 at 4.0 gives a product past 32 bits; it wraps negative and reads as
  // off, as do 0 and negative values.
  for (const Read& r : speeds) EXPECT_EQ(SpeedIndexOfLimit(r.stored, r.c), r.index) << r.name;
  for (const Read& r : engines) EXPECT_EQ(EngineIndexOfLimit(r.stored, r.c), r.index) << r.name;
  // Low coefficients are too coarse to read back the same speed.
  EXPECT_EQ(SpeedLimitValue(1, 1), 0);
  EXPECT_EQ(SpeedLimitValue(2, 1), 0);
  for (int i = 3; i <= 8; ++i) EXPECT_EQ(SpeedLimitValue(i, 1), 1) << i;
  EXPECT_EQ(SpeedLimitValue(4, 5), 4);
  // From 0.6 up every speed reads back; every engine speed for 0.1 to 99.9.
  for (int k = 1; k <= 999; ++k) {
    for (int i = 1; i < setupini::EngineChoices; ++i)
      ASSERT_EQ(EngineIndexOfLimit(EngineLimitValue(i, k), EngineCoefficientOf(k)), i) << k << " " << i;
    if (k < 6) continue;
    for (int i = 1; i < setupini::SpeedChoices; ++i)
      ASSERT_EQ(SpeedIndexOfLimit(SpeedLimitValue(i, k), SpeedCoefficientOf(k)), i) << k << " " << i;
  }
  // Index 0 stores 0 for both limits whatever the coefficient.
  EXPECT_EQ(SpeedLimitValue(0, 40), 0);
  EXPECT_EQ(EngineLimitValue(0, 20), 0);
}
