// asfinfo RECORDING
//
// Walks a recording's telemetry as the viewer does and prints the walk's result
// code, then each list with its record count and one line per record: the
// presentation time and the fields in list order, separated by tabs. What the
// reader logged goes to the standard error stream.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include <rtl/System.h>

#include "recording/AsfFileInfo.h"
#include "recording/GetGPSFromASF.h"
#include "shellcore/Globals.h"
#include "shellcore/MyLogModule.h"

namespace {

std::string F(float v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string S(const AnsiString& s) { return s.Utf8(); }
std::string S(const UnicodeString& s) { return s.Utf8(); }

void Line(int32_t time, std::initializer_list<std::string> fields) {
  std::string out = std::to_string(time);
  for (const std::string& f : fields) out += "\t" + f;
  std::puts(out.c_str());
}

template <typename List, typename Print>
void PrintList(const char* name, const char* columns, List* list, Print print) {
  std::printf("%s %d\n# m_Time\t%s\n", name, list->Count(), columns);
  for (int i = 0; i < list->Count(); ++i) print(*list->Item(i));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0) {
    std::fprintf(stderr, "usage: asfinfo RECORDING\n");
    return 2;
  }
  // A log that is only held in memory (its folder does not exist, so it is never
  // saved) and printed at the end.
  AppPath = UnicodeString("/proc/asfinfo-no-folder");
  TMyLogModule log;
  MyLogModule = &log;

  TAsfFileInfo info;
  TGetGPSFromASF reader;
  const int result = reader.GetGpsInfo(UnicodeString(std::string(argv[1])), &info);
  std::printf("result %d\n", result);

  PrintList("TGpsInfoList", "m_Latitude\tm_Longitude\tm_Speed\tm_Course", info.m_GpsInfoList, [](const TGpsInfo& r) {
    Line(r.m_Time, {S(r.m_Latitude), S(r.m_Longitude), S(r.m_Speed), F(r.m_Course)});
  });
  PrintList("TGSensorInfoList", "m_GUpDown\tm_GLeftRight\tm_GFrontBack", info.m_GSensorInfoList,
            [](const TGSensorInfo& r) {
              Line(r.m_Time, {F(r.m_GUpDown), F(r.m_GLeftRight), F(r.m_GFrontBack)});
            });
  PrintList("TSpcntInfoList", "m_SpeedPulses", info.m_SpcntInfoList,
            [](const TSpcntInfo& r) { Line(r.m_Time, {F(r.m_SpeedPulses)}); });
  PrintList("TEncntInfoList", "m_EnginePulses", info.m_EncntInfoList,
            [](const TEncntInfo& r) { Line(r.m_Time, {F(r.m_EnginePulses)}); });
  PrintList("TPinInfoList", "m_Pin1\tm_Pin2\tm_Pin3\tm_Pin4", info.m_PinInfoList, [](const TPinInfo& r) {
    Line(r.m_Time, {F(r.m_Pin1), F(r.m_Pin2), F(r.m_Pin3), F(r.m_Pin4)});
  });
  PrintList("TIdInfoList", "m_Serial\tm_VehicleNo\tm_SpeedCoef\tm_EngineCoef", info.m_IdInfoList, [](const TIdInfo& r) {
    Line(r.m_Time, {S(r.m_Serial), S(r.m_VehicleNo), F(r.m_SpeedCoef), F(r.m_EngineCoef)});
  });
  PrintList("TMaxspTripInfoList", "m_MaxSpeed\tm_Distance", info.m_MaxspTripInfoList, [](const TMaxspTripInfo& r) {
    Line(r.m_Time, {F(r.m_MaxSpeed), F(r.m_Distance)});
  });
  PrintList("TEventInfoList", "m_Steering\tm_Accel\tm_Brake\tm_OverSpeed\tm_OverRev\tm_IdlingMin", info.m_EventInfoList,
            [](const TEventInfo& r) {
              Line(r.m_Time,
                   {F(r.m_Steering), F(r.m_Accel), F(r.m_Brake), F(r.m_OverSpeed), F(r.m_OverRev), F(r.m_IdlingMin)});
            });

  // The log ring from its oldest line on.
  const int count = log.LineCount();
  const int next = log.LogIndex();
  for (int i = 0; i < count; ++i) {
    const int at = count == TMyLogModule::RingLines ? (next + i) % count : i;
    std::fprintf(stderr, "%s\n", log.Line(at).Utf8().c_str());
  }
  MyLogModule = TMyLogModule::Closed();
  return result == 0 ? 0 : 1;
}
