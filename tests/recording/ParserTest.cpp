// The telemetry line parser, and its text helpers against the runtime's own
// conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

#include <rtl/Classes.h>
#include <rtl/SysUtils.h>

#include "RecordingTestUtil.h"
#include "recording/GetGPSFromASF.h"
#include "recording/TelemetryText.h"
#include "shellcore/SystemUtils.h"

using namespace std::string_literals;

namespace {

// Passes the string's own bytes and length, so embedded zero bytes reach the parser. The time
// defaults to 1234, which ExpectGps checks.
bool Parse(const std::string& line, TAsfFileInfo& info, int time = 1234) {
  return TGetGPSFromASF::ParseToGpsInfo(reinterpret_cast<const Byte*>(line.data()), static_cast<int>(line.size()),
                                        &info, time);
}

// Converts UTF-16 text to bytes in the system code page through AnsiString, for lines with
// characters that are not ASCII.
std::string Cp932(const char16_t* text) { return AnsiString(UnicodeString(text)).str(); }

struct Case {
  const char* name;
  std::string line;
  bool result;
  std::string error;  // the logged text after "TGetGPSFromASF::ParseToGpsInfo ERROR:", "" for none
  int records;        // records added in all lists
  // Extra checks on the parsed container, or nullptr for none. Check runs it only when the record
  // count matched, so it may read Item(0) without testing bounds.
  std::function<void(const TAsfFileInfo&)> check;
};

// First position record; the caller must already know that the list is not empty.
const TGpsInfo& Gps(const TAsfFileInfo& i) { return *i.m_GpsInfoList->Item(0); }

// Compares latitude, longitude and speed as text because the record keeps them as strings. The
// ASSERT leaves this helper before Gps can read an empty list.
void ExpectGps(const TAsfFileInfo& i, const char* lat, const char* lon, const char* speed, float course) {
  ASSERT_EQ(i.m_GpsInfoList->Count(), 1);
  EXPECT_EQ(Gps(i).m_Latitude, AnsiString(lat));
  EXPECT_EQ(Gps(i).m_Longitude, AnsiString(lon));
  EXPECT_EQ(Gps(i).m_Speed, AnsiString(speed));
  EXPECT_EQ(Gps(i).m_Course, course);
  EXPECT_EQ(Gps(i).m_Time, 1234);
}

// One line parsed into an empty container: its result, its records, what it logged.
void Check(const Case& c) {
  SCOPED_TRACE(c.name);
  LogCapture log;
  TAsfFileInfo info;
  EXPECT_EQ(Parse(c.line, info), c.result);
  // Sums every list, so a line that lands in the wrong list, or in two, still shows up as a wrong
  // count.
  const int records = info.m_GpsInfoList->Count() + info.m_GSensorInfoList->Count() + info.m_SpcntInfoList->Count() +
                      info.m_EncntInfoList->Count() + info.m_PinInfoList->Count() + info.m_IdInfoList->Count() +
                      info.m_MaxspTripInfoList->Count() + info.m_EventInfoList->Count();
  EXPECT_EQ(records, c.records);
  // When no error is expected, the log must hold no parsed line of any label, so a stray warning
  // also fails the case.
  if (c.error.empty()) {
    EXPECT_TRUE(log.All().empty()) << ::testing::PrintToString(log.All());
  } else {
    // Exactly one error line must be logged, carrying the parser's prefix before the message.
    EXPECT_EQ(log.Texts("Error"), std::vector<std::string>{"TGetGPSFromASF::ParseToGpsInfo ERROR:" + c.error});
  }
  if (c.check && records == c.records) c.check(info);
}

}  // namespace

// A position line with status V or an empty status returns false and logs nothing. Status A needs
// nine fields (indices 0 to 8), so eight fields fail on index 8; V needs only three. 4807.038 is
// degrees then minutes: 48 + 7.038/60 = 48.1173. The sign is positive only for an exact N or E, so
// "n" or an empty hemisphere gives a negative value. Speed is multiplied by 1.852, so 22.4 gives
// 41.4848. An empty speed stays empty text, while a non-number reads 0.
TEST(Parser, LinesOfEveryKind) {
  // Acceleration reads fields 1, 3 and 5 as hexadecimal with "0x" put in front. So an empty field
  // reports '0x', and values wider than 32 bits fail. A bare trailing comma adds an empty field,
  // but one followed only by the line end adds none, so that line fails on index 5. A kind that
  // differs in case or has extra characters returns true with no record and nothing logged.
  // Leading blanks are skipped, and the first zero byte ends the line.
  const Case cases[] = {
      {"position line", "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W", true, "", 1,
       [](const TAsfFileInfo& i) { ExpectGps(i, "48.1173", "11.5166666666667", "41.4848", 84.4f); }},
      {"south and west", "$GPRMC,1,A,3540.1230,S,13945.6789,W,10.5,0,1", true, "", 1,
       [](const TAsfFileInfo& i) { ExpectGps(i, "-35.6687166666667", "-139.761315", "19.446", 0.f); }},
      {"hemisphere must match exactly", "$GPRMC,1,A,3540.1230,n,13945.6789,,0.0,", true, "", 1,
       [](const TAsfFileInfo& i) { ExpectGps(i, "-35.6687166666667", "-139.761315", "0", 0.f); }},
      {"empty numbers", "$GPRMC,1,A,,N,,E,,,", true, "", 1,
       [](const TAsfFileInfo& i) { ExpectGps(i, "0", "0", "", 0.f); }},
      {"empty latitude in the south", "$GPRMC,1,A,,S,0,W,0,0", true, "", 1,
       [](const TAsfFileInfo& i) { ExpectGps(i, "0", "0", "", 0.f); }},
      {"numbers that are not numbers read 0", "$GPRMC,1,A,abc,N,1e999x,E,fast,north", true, "", 1,
       [](const TAsfFileInfo& i) { ExpectGps(i, "0", "0", "0", 0.f); }},
      {"status V", "$GPRMC,1,V,4807.038,N,01131.000,E,022.4,084.4", false, "", 0, nullptr},
      {"status V needs three fields only", "$GPRMC,1,V", false, "", 0, nullptr},
      {"empty status", "$GPRMC,1,,4807.038,N", false, "", 0, nullptr},
      {"too few fields for the status", "$GPRMC,1", false, "List index out of bounds (2)", 0, nullptr},
      {"status A with 8 fields", "$GPRMC,1,A,4807.038,N,01131.000,E,022.4", false, "List index out of bounds (8)", 0,
       nullptr},
      {"acceleration", "$FB,F5,00,0B,00,80,00", true, "", 1,
       [](const TAsfFileInfo& i) {
         // As signed bytes F5, 0B and 80 are -11, 11 and -128; each times 0.063 gives the value.
         const TGSensorInfo& g = *i.m_GSensorInfoList->Item(0);
         EXPECT_FLOAT_EQ(g.m_GFrontBack, -0.693f);
         EXPECT_FLOAT_EQ(g.m_GLeftRight, 0.693f);
         EXPECT_FLOAT_EQ(g.m_GUpDown, -8.064f);
       }},
      {"acceleration bytes beyond the low one", "$FB,7F,0,1FF,0,ff,0", true, "", 1,
       [](const TAsfFileInfo& i) {
         // Only the low byte counts: 7F is 127, giving 8.001, while 1FF and ff both keep FF, which
         // is -1 and gives -0.063.
         const TGSensorInfo& g = *i.m_GSensorInfoList->Item(0);
         EXPECT_FLOAT_EQ(g.m_GFrontBack, 8.001f);
         EXPECT_FLOAT_EQ(g.m_GLeftRight, -0.063f);
         EXPECT_FLOAT_EQ(g.m_GUpDown, -0.063f);
       }},
      {"empty acceleration field", "$FB,01,00,02,00,", false, "'0x' is not a valid integer value", 0, nullptr},
      {"comma and line end add no field", "$FB,01,00,02,00,\r\n", false, "List index out of bounds (5)", 0, nullptr},
      {"acceleration that is not hexadecimal", "$FB,01,00,2G,00,00", false, "'0x2G' is not a valid integer value", 0,
       nullptr},
      {"acceleration beyond 32 bits", "$FB,ffffffffffffff80,00,01,00,01,00", false,
       "'0xffffffffffffff80' is not a valid integer value", 0, nullptr},
      {"acceleration of 33 bits", "$FB,01,00,100000000,00,01,00", false, "'0x100000000' is not a valid integer value",
       0, nullptr},
      {"acceleration with 32 bits whole", "$FB,01,00,01,00,ffffff80,00", true, "", 1,
       [](const TAsfFileInfo& i) { EXPECT_FLOAT_EQ(i.m_GSensorInfoList->Item(0)->m_GUpDown, -8.064f); }},
      {"identity", "$ID1,00012345,ID2,0000A123,ID3,40,ID4,20\r\n", true, "", 1,
       [](const TAsfFileInfo& i) {
         // Serial and vehicle number come from fields 1 and 3, and the coefficients from fields 5
         // and 7. The text between them is not checked.
         const TIdInfo& d = *i.m_IdInfoList->Item(0);
         EXPECT_EQ(d.m_Serial, UnicodeString("00012345"));
         EXPECT_EQ(d.m_VehicleNo, UnicodeString("0000A123"));
         EXPECT_EQ(d.m_SpeedCoef, 40.f);
         EXPECT_EQ(d.m_EngineCoef, 20.f);
       }},
      {"a space separates fields", "$ID1,AB 12,V9,3,4.5,5,6", true, "", 1,
       [](const TAsfFileInfo& i) {
         // The space splits "AB 12" into two fields and shifts the rest, so field 3 is V9, field 5
         // is 4.5 and field 7 is 6.
         const TIdInfo& d = *i.m_IdInfoList->Item(0);
         EXPECT_EQ(d.m_Serial, UnicodeString("AB"));
         EXPECT_EQ(d.m_VehicleNo, UnicodeString("V9"));
         EXPECT_EQ(d.m_SpeedCoef, 4.5f);
         EXPECT_EQ(d.m_EngineCoef, 6.f);
       }},
      {"quoted fields", "$ID1,\"A B\",x,\"V\"\"9\",y,40,z,20", true, "", 1,
       [](const TAsfFileInfo& i) {
         // The quotes are removed, and a doubled quote inside them becomes one.
         EXPECT_EQ(i.m_IdInfoList->Item(0)->m_Serial, UnicodeString("A B"));
         EXPECT_EQ(i.m_IdInfoList->Item(0)->m_VehicleNo, UnicodeString("V\"9"));
       }},
      {"identity in the system code page", Cp932(u"$ID1,ＳＮ１,ID2,品川500あ,ID3,40,ID4,20"), true, "", 1,
       [](const TAsfFileInfo& i) {
         // The characters come back unchanged after the round trip through the system code page.
         EXPECT_EQ(i.m_IdInfoList->Item(0)->m_Serial, UnicodeString(u"ＳＮ１"));
         EXPECT_EQ(i.m_IdInfoList->Item(0)->m_VehicleNo, UnicodeString(u"品川500あ"));
       }},
      {"identity coefficient that is not a number", "$ID1,1,ID2,2,ID3,x,ID4,20", false,
       "'x' is not a valid floating point value", 0, nullptr},
      {"contacts", "$PIN,01001001", true, "", 1,
       [](const TAsfFileInfo& i) {
         // Pin1 to Pin4 come from the text's 8th, 7th, 6th and 5th characters; in 01001001 these
         // are 1, 0, 0, 1.
         const TPinInfo& p = *i.m_PinInfoList->Item(0);
         EXPECT_EQ(p.m_Pin1, 1.f);
         EXPECT_EQ(p.m_Pin2, 0.f);
         EXPECT_EQ(p.m_Pin3, 0.f);
         EXPECT_EQ(p.m_Pin4, 1.f);
       }},
      {"contacts read characters 8 to 5 only", "$PIN,xyz.0110,whatever", true, "", 1,
       [](const TAsfFileInfo& i) {
         // In xyz.0110 the 8th to 5th characters are 0, 1, 1, 0, so Pin1 to Pin4 weighted 1000,
         // 100, 10 and 1 give 110.
         const TPinInfo& p = *i.m_PinInfoList->Item(0);
         EXPECT_EQ(p.m_Pin1 * 1000 + p.m_Pin2 * 100 + p.m_Pin3 * 10 + p.m_Pin4, 110.f);
       }},
      {"short contact text", "$PIN,0100100", false, "'' is not a valid floating point value", 0, nullptr},
      {"contact that is not a digit", "$PIN,0000100x", false, "'x' is not a valid floating point value", 0, nullptr},
      {"speed pulses", "$SPCNT,12", true, "", 1,
       [](const TAsfFileInfo& i) { EXPECT_EQ(i.m_SpcntInfoList->Item(0)->m_SpeedPulses, 12.f); }},
      {"empty speed pulses", "$SPCNT,", false, "'' is not a valid floating point value", 0, nullptr},
      {"speed pulses missing", "$SPCNT", false, "List index out of bounds (1)", 0, nullptr},
      {"engine pulses", "$ENCNT,  25.5  ", true, "", 1,
       [](const TAsfFileInfo& i) { EXPECT_EQ(i.m_EncntInfoList->Item(0)->m_EnginePulses, 25.5f); }},
      {"trip maxima", "$MAXSP,25,0,4000", true, "", 1,
       [](const TAsfFileInfo& i) {
         // Field 1 is the maximum speed and field 3 the distance; field 2 is not checked.
         EXPECT_EQ(i.m_MaxspTripInfoList->Item(0)->m_MaxSpeed, 25.f);
         EXPECT_EQ(i.m_MaxspTripInfoList->Item(0)->m_Distance, 4000.f);
       }},
      {"events", "$EVENT,1,2,3,4,5,6.5", true, "", 1,
       [](const TAsfFileInfo& i) {
         const TEventInfo& e = *i.m_EventInfoList->Item(0);
         EXPECT_EQ(e.m_Steering, 1.f);
         EXPECT_EQ(e.m_Accel, 2.f);
         EXPECT_EQ(e.m_Brake, 3.f);
         EXPECT_EQ(e.m_OverSpeed, 4.f);
         EXPECT_EQ(e.m_OverRev, 5.f);
         EXPECT_EQ(e.m_IdlingMin, 6.5f);
       }},
      {"events missing the last field", "$EVENT,1,2,3,4,5", false, "List index out of bounds (6)", 0, nullptr},
      {"lower-case kind", "$gprmc,1,A,1,N,1,E,1,1", true, "", 0, nullptr},
      {"characters after the kind", "$GPRMCX,1,A,1,N,1,E,1,1", true, "", 0, nullptr},
      {"kind in the system code page", Cp932(u"＄GPRMC,1,A"), true, "", 0, nullptr},
      {"blanks before the first field", " \t\r\n$SPCNT,7", true, "", 1, nullptr},
      {"zero bytes end the line", std::string("$SPCNT,5\r\n\0\0\0,garbage\xFF", 22), true, "", 1,
       [](const TAsfFileInfo& i) { EXPECT_EQ(i.m_SpcntInfoList->Item(0)->m_SpeedPulses, 5.f); }},
      {"an empty object", std::string("\0\0\0\0", 4), false, "List index out of bounds (0)", 0, nullptr},
  };
  // Check builds a fresh container and log for each case, so counts and log lines never carry over
  // from one case to the next.
  for (const Case& c : cases) Check(c);
}

// A number beyond the range of its record's field (the double's, or the
// single's the record keeps) fails the line, which is logged and adds nothing;
// in a position line it reads as 0, as any number that does not convert. A
// number too small for the field reads as its nearest value (a denormal, or 0).
TEST(Parser, NumbersAtTheEndsOfTheRange) {
  // The largest finite float, which 3.4028235e38 reads as; 3.4028236e38 already fails.
  const float maxSingle = std::numeric_limits<float>::max();
  // Builds a check that the one speed-pulse record holds exactly the expected float.
  auto pulses = [](float expected) {
    return [expected](const TAsfFileInfo& i) { EXPECT_EQ(i.m_SpcntInfoList->Item(0)->m_SpeedPulses, expected); };
  };
  // Builds a check that the position record's course holds exactly the expected float.
  auto course = [](float expected) {
    return [expected](const TAsfFileInfo& i) { EXPECT_EQ(Gps(i).m_Course, expected); };
  };
  // Each failing case logs the number in quotes, followed by this text.
  const char* fail = "' is not a valid floating point value";
  // 1.7976931348623159e308 rounds past the largest double. 1.7976931348623157e308 is the largest
  // double, yet it fails in a MAXSP line because the record keeps a single. 1e-45 reads as the
  // smallest single denormal, and 1e-50 and 1e-400 read as 0. In a position line, an out-of-range
  // course or latitude reads as 0 and the line still succeeds.
  const Case cases[] = {
      {"beyond the double", "$SPCNT,1e400", false, "'1e400"s + fail, 0, nullptr},
      {"beyond the double, negative", "$SPCNT,-1e400", false, "'-1e400"s + fail, 0, nullptr},
      {"rounds up beyond the largest double", "$ENCNT,1.7976931348623159e308", false, "'1.7976931348623159e308"s + fail,
       0, nullptr},
      {"largest double, beyond the single", "$MAXSP,1.7976931348623157e308,0,1", false,
       "'1.7976931348623157e308"s + fail, 0, nullptr},
      {"just beyond the single", "$EVENT,1,2,3,4,5,3.4028236e38", false, "'3.4028236e38"s + fail, 0, nullptr},
      {"beyond the single, negative", "$ID1,1,2,3,4,-1e39,6,7", false, "'-1e39"s + fail, 0, nullptr},
      {"beyond the double, system code page", Cp932(u"$ID1,ＳＮ１,x,品川,y,40,z,1e400"), false, "'1e400"s + fail, 0,
       nullptr},
      {"largest single", "$SPCNT,3.4028235e38", true, "", 1, pulses(maxSingle)},
      {"largest single, negative", "$SPCNT,-3.4028235e38", true, "", 1, pulses(-maxSingle)},
      {"single denormal", "$SPCNT,1e-45", true, "", 1, pulses(std::numeric_limits<float>::denorm_min())},
      {"below the single", "$SPCNT,1e-50", true, "", 1, pulses(0.f)},
      {"below the double", "$SPCNT,1e-400", true, "", 1, pulses(0.f)},
      {"course beyond the double reads 0", "$GPRMC,1,A,4807.038,N,01131.000,E,022.4,1e400", true, "", 1, course(0.f)},
      {"course beyond the single reads 0", "$GPRMC,1,A,4807.038,N,01131.000,E,022.4,1e39", true, "", 1, course(0.f)},
      {"course, largest single", "$GPRMC,1,A,4807.038,N,01131.000,E,022.4,3.4028235e38", true, "", 1,
       course(maxSingle)},
      {"latitude beyond the double reads 0", "$GPRMC,1,A,-1e400,N,01131.000,E,022.4,084.4", true, "", 1,
       [](const TAsfFileInfo& i) { EXPECT_EQ(Gps(i).m_Latitude, AnsiString("0")); }},
  };
  for (const Case& c : cases) Check(c);
}

TEST(Parser, RecordsKeepTheirTimesAndEarlierRecordsStay) {
  LogCapture log;
  TAsfFileInfo info;
  // Each call passes its own time: 100, then 200 for the failing line, then -5.
  EXPECT_TRUE(Parse("$SPCNT,1", info, 100));
  // The failing line logs an error and adds nothing, and the record from the first call stays.
  EXPECT_FALSE(Parse("$SPCNT,x", info, 200));
  EXPECT_TRUE(Parse("$SPCNT,3", info, -5));
  // Two records, not three, because the list grows only on success.
  ASSERT_EQ(info.m_SpcntInfoList->Count(), 2);
  EXPECT_EQ(info.m_SpcntInfoList->Item(0)->m_Time, 100);
  // A negative time is stored as given.
  EXPECT_EQ(info.m_SpcntInfoList->Item(1)->m_Time, -5);
}

// ---------------------------------------------------------------------------
// The text helpers give what the runtime's functions give.

namespace {

// The reference split: the runtime string list's comma text, with each field copied back out as
// UTF-16.
std::vector<std::u16string> RtlSplit(const std::u16string& text) {
  TStringList list;
  list.SetCommaText(UnicodeString(text));
  std::vector<std::u16string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list.Strings(i).str());
  return out;
}

// The split under test, copied into the same shape so the two vectors compare directly.
std::vector<std::u16string> OurSplit(const std::u16string& text) {
  telemetrytext::Fields f;
  f.Split(text);
  std::vector<std::u16string> out;
  for (int i = 0; i < f.Count(); ++i) out.emplace_back(f[i]);
  return out;
}

}  // namespace

TEST(TelemetryText, SplitMatchesTheStringListsCommaText) {
  // Covers empty text, blanks beside commas, doubled, unclosed and trailing-text quotes, control
  // characters, trailing commas and embedded zero characters. The s suffix keeps those zeros
  // inside the literal.
  const std::u16string fixed[] = {u"",           u",",          u"a,,b",       u"a, b",      u"a ,b",
                                  u"a b",        u"a,",         u"a,\r\n",     u" ,a",       u"\"a,b\",c",
                                  u"\"a\"\"b\"", u"\"open",     u"\"\"",       u"x\"y\",z",  u"\"a\"b",
                                  u"a,\"\",b",   u"\t\x01a",    u"a\x7F,b",    u"a,b,",      u",,",
                                  u"a\x00,b"s,   u"\"a\"\x00"s, u"a  ,  ,  b", u"\x1F\x20,", u"\u3042,\u3044 \u3046"};
  for (const auto& t : fixed) EXPECT_EQ(OurSplit(t), RtlSplit(t)) << UnicodeString(t);
  // A fixed seed makes any failing random text repeat from run to run.
  std::mt19937 rng(7);
  const char16_t alphabet[] = u"ab1,\" \t\r\n\x01\x7F\u3042";
  for (int n = 0; n < 20000; ++n) {
    std::u16string t;
    const int len = static_cast<int>(rng() % 12);
    // The - 1 leaves out the array's terminating zero, so zeros enter only through the insert
    // below.
    for (int k = 0; k < len; ++k) t += alphabet[rng() % (std::size(alphabet) - 1)];
    // About one text in ten gets a zero character at a random position, the end included.
    if (rng() % 10 == 0) t.insert(t.begin() + static_cast<long>(rng() % (t.size() + 1)), u'\0');
    // ASSERT stops at the first mismatch, so the output names one failing text.
    ASSERT_EQ(OurSplit(t), RtlSplit(t)) << UnicodeString(t);
  }
}

// The split kept as bytes, whole and up to a number of fields, gives the
// fields the string list gives for the whole text in the system code page.
TEST(TelemetryText, ByteSplitsMatchTheStringList) {
  auto check = [](const std::string& bytes) {
    // The reference: the bytes decoded in the system code page, then split by the string list.
    const UnicodeString text(AnsiString(bytes.data(), static_cast<int>(bytes.size())));
    const std::vector<std::u16string> whole = RtlSplit(text.str());
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const int size = static_cast<int>(bytes.size());
    telemetrytext::AsciiFields fields;
    // SplitBytes may decline a text; only a text it accepts must match field for field.
    if (fields.SplitBytes(data, size)) {
      ASSERT_EQ(fields.Count(), static_cast<int>(whole.size())) << text;
      for (int i = 0; i < fields.Count(); ++i) ASSERT_EQ(telemetrytext::Text(fields[i]).str(), whole[i]) << text;
    }
    // SplitLeading is tried for each count from 0 to 9, and a declined count is skipped.
    for (int needed = 0; needed <= 9; ++needed) {
      if (!fields.SplitLeading(data, size, needed)) continue;
      // Fewer fields than needed only when the text has no more.
      if (fields.Count() < needed) {
        ASSERT_EQ(fields.Count(), static_cast<int>(whole.size())) << text << " " << needed;
      }
      // Only the first needed fields are compared; any fields after them are not checked.
      for (int i = 0; i < needed && i < fields.Count(); ++i)
        ASSERT_EQ(telemetrytext::Text(fields[i]).str(), whole[i]) << text << " " << needed << " " << i;
    }
  };
  // Covers zero bytes after the line end, bytes above 0x7F inside quotes and beside commas,
  // trailing commas and doubled quotes.
  const std::string fixed[] = {"$ID1,00012345,ID2,0000A123,ID3,40,ID4,20\r\n\x83\x01\0\0"s,
                               "$MAXSP,19,0,63\r\n\x83"
                               "4\0"s,
                               "a,\"b\x83\",c",
                               "\x83\x40,b",
                               "abcdefgh\x83,ijklmnopq,r",
                               "a,b,",
                               "a, ",
                               " \"x\"\"y\" z"};
  for (const auto& t : fixed) check(t);
  std::mt19937 rng(5);
  // sizeof minus 1 drops only the terminator; the explicit \0 before it stays, so zero bytes are
  // drawn.
  const char alphabet[] = "ab1,\" \t\r\x83\x40\xE0\0";
  for (int n = 0; n < 20000; ++n) {
    std::string t;
    const int len = static_cast<int>(rng() % 24);
    for (int k = 0; k < len; ++k) t += alphabet[rng() % (sizeof alphabet - 1)];
    check(t);
    // An ASSERT inside the lambda returns only from the lambda, so this ends the loop after the
    // first fatal failure.
    if (HasFatalFailure()) return;
  }
}

TEST(TelemetryText, NumbersMatchTheRuntime) {
  // Covers signs, missing digits on either side of the point, exponents without digits, blanks,
  // hexadecimal and comma forms, and digit runs longer than a double holds. It also covers
  // 9007199254740993 (2^53 + 1, which lies between two doubles) and values beyond the range or
  // below the smallest denormal.
  const char* fixed[] = {"0",
                         "-0",
                         "+1",
                         "1.",
                         ".5",
                         "-.5",
                         ".",
                         "",
                         " ",
                         "1e5",
                         "1E-3",
                         "1e",
                         "1e+",
                         "  12.5\t",
                         "12 .5",
                         "0x10",
                         "1,5",
                         "00000000000000000001.5",
                         "123456789012345",
                         "1234567890123456",
                         "0.1234567890123456789",
                         "9007199254740993",
                         "1e400",
                         "1e-400",
                         "4.9e-324",
                         "0.000000000000000000000001",
                         "179769313486231570000000000000000000000000000000000000000000"};
  for (const char* s : fixed) {
    SCOPED_TRACE(s);
    double ours = 0, theirs = 0;
    // FastParseDouble may decline a text, and a decline is not compared. A text it accepts must
    // also be accepted by TryStrToFloat.
    const bool ok = telemetrytext::FastParseDouble(std::string_view(s), ours);
    const bool rtlOk = TryStrToFloat(UnicodeString(s), theirs);
    if (ok) {
      EXPECT_TRUE(rtlOk);
      // memcmp compares bits, so -0 against 0 counts as a mismatch, which EXPECT_EQ on doubles
      // would miss.
      EXPECT_EQ(std::memcmp(&ours, &theirs, sizeof ours), 0) << ours << " " << theirs;
    }
    EXPECT_EQ(telemetrytext::ToDoubleOrZero(std::string_view(s)), StrToDouble(AnsiString(s)));
  }
  std::mt19937_64 rng(11);
  // Only digits, signs, points, exponent letters and blanks, so most random texts are almost
  // numbers.
  const char alphabet[] = "0123456789.-+eE \t";
  for (int n = 0; n < 50000; ++n) {
    std::string s;
    const int len = 1 + static_cast<int>(rng() % 20);
    for (int k = 0; k < len; ++k) s += alphabet[rng() % (sizeof alphabet - 1)];
    double ours = 0, theirs = 0;
    // Random texts are compared only where the fast parser accepts them.
    if (telemetrytext::FastParseDouble(std::string_view(s), ours)) {
      ASSERT_TRUE(TryStrToFloat(UnicodeString(s), theirs)) << s;
      ASSERT_EQ(std::memcmp(&ours, &theirs, sizeof ours), 0) << s;
    }
  }
}

TEST(TelemetryText, FloatTextMatchesFloatToStr) {
  // Covers signed zero, ties such as 0.5 and 2.5, values around 1e14, 1e15, 1e-4 and 1e-5, the
  // smallest denormal, the largest double, NaN and both infinities.
  std::vector<double> values = {0.0,
                                -0.0,
                                1.0,
                                -1.0,
                                0.1,
                                41.4848,
                                19.446,
                                35.66871666666666,
                                139.761315,
                                1e15,
                                1e14,
                                999999999999999.0,
                                999999999999999.5,
                                100000000000000.5,
                                0.0001,
                                0.00001,
                                0.00009999999999999999,
                                1.5e-7,
                                123456789012345678.0,
                                5e-324,
                                1.7976931348623157e308,
                                0.5,
                                2.5,
                                1.0000000000000005,
                                9.999999999999995,
                                std::nan(""),
                                INFINITY,
                                -INFINITY};
  std::mt19937_64 rng(3);
  for (int n = 0; n < 100000; ++n) {
    // Any 64-bit pattern read as a double, so NaNs, infinities and denormals also occur.
    uint64_t bits = rng();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    values.push_back(d);
    // A multiple of 0.001 below 2,000,000, times 1.852.
    values.push_back(static_cast<double>(static_cast<int64_t>(rng() % 2000000000)) / 1000.0 * 1.852);
    values.push_back(static_cast<double>(rng() % 100000000000000000ULL) / 2.0);  // halves
    // Every magnitude from 1e-9 to 1e17, around powers of ten too.
    const int exp10 = static_cast<int>(rng() % 27) - 9;
    // m lies in [0, 1) with up to 18 digits; exp10 runs from -9 to 17.
    const double m = static_cast<double>(rng() % 1000000000000000000ULL) / 1e18;
    values.push_back(m * std::pow(10.0, exp10));
    // One step away from a power of ten, downward or upward at random.
    values.push_back(std::nextafter(std::pow(10.0, exp10), rng() % 2 ? 0.0 : 1e300));
    // A negative value ending in .5, divided by a power of ten from 10^0 to 10^11.
    values.push_back(-(static_cast<double>(rng() % 100000) + 0.5) / std::pow(10.0, static_cast<int>(rng() % 12)));
  }
  // FloatToStr's result is wrapped in AnsiString so both sides compare as the same type.
  for (double v : values) ASSERT_EQ(telemetrytext::FloatText(v), AnsiString(FloatToStr(v))) << v;
}
