// Telemetry records, their owning lists and the per-recording container.
//
// One record per telemetry line of a recording's third stream, each stamped with
// m_Time, the presentation time (ms from the start of the recording) of the data
// object that carried the line. Records are plain structures owned by the list
// that holds them; the eight lists belong to one TAsfFileInfo.
#pragma once

#include <atomic>
#include <cstdint>

#include <rtl/Classes.h>
#include <rtl/System.h>

// "$GPRMC": position, ground speed and course.
struct TGpsInfo {
  TGpsInfo();
  int32_t m_Time;
  AnsiString m_Latitude;   // decimal degrees, negative south of the equator
  AnsiString m_Longitude;  // decimal degrees, negative west of Greenwich
  AnsiString m_Speed;      // km/h; empty when the line's speed was empty or "0"
  float m_Course;          // degrees; 0 when the line's course was empty or "0"
};

// "$FB": three-axis acceleration in G.
struct TGSensorInfo {
  TGSensorInfo();
  int32_t m_Time;
  float m_GUpDown;
  float m_GLeftRight;
  float m_GFrontBack;
};

// "$SPCNT": vehicle-speed pulses counted in the sample interval.
struct TSpcntInfo {
  TSpcntInfo();
  int32_t m_Time;
  float m_SpeedPulses;
};

// "$ENCNT": engine-rotation pulses counted in the sample interval.
struct TEncntInfo {
  TEncntInfo();
  int32_t m_Time;
  float m_EnginePulses;
};

// "$PIN": states of contact inputs 1 to 4 (non-zero means on).
struct TPinInfo {
  TPinInfo();
  int32_t m_Time;
  float m_Pin1;
  float m_Pin2;
  float m_Pin3;
  float m_Pin4;
};

// "$ID1": recorder identity and pulse coefficients (both times 10).
struct TIdInfo {
  TIdInfo();
  int32_t m_Time;
  UnicodeString m_Serial;
  UnicodeString m_VehicleNo;
  float m_SpeedCoef;   // m_SpeedCoef / 10 x 637 speed pulses per km
  float m_EngineCoef;  // m_EngineCoef / 10 engine pulses per revolution
};

// "$MAXSP": the trip's maximum speed (pulses per second) and distance (pulses).
struct TMaxspTripInfo {
  TMaxspTripInfo();
  int32_t m_Time;
  float m_MaxSpeed;
  float m_Distance;
};

// "$EVENT": the trip's event counters and idling minutes.
struct TEventInfo {
  TEventInfo();
  int32_t m_Time;
  float m_Steering;
  float m_Accel;
  float m_Brake;
  float m_OverSpeed;
  float m_OverRev;
  float m_IdlingMin;
};

// A pointer list that owns what its pointers point to. DeleteAll and the
// destructor delete the records; the base Clear only empties the list.
template <typename T>
class TContainerList : public TList {
 public:
  TContainerList() = default;
  ~TContainerList() override { DeleteAll(); }

  // Deletes every record in ascending index order, then empties the list.
  void DeleteAll() {
    const int n = Count();
    if (n == 0) return;
    for (int i = 0; i < n; ++i) {
      delete static_cast<T*>(Items(i));
      SetItems(i, nullptr);
    }
    Clear();
  }

  // The record at index (file order); raises EListError out of range.
  T* Item(int index) const { return static_cast<T*>(Items(index)); }
};

#define CORVALEN_RECORD_LIST(ListName, Record)           \
  class ListName : public TContainerList<Record> {       \
   public:                                               \
    ListName() = default;                                \
    ~ListName() override;                                \
    /* Appends (the list takes ownership); the index. */ \
    virtual int Add(Record* item);                       \
  };

CORVALEN_RECORD_LIST(TGpsInfoList, TGpsInfo)
CORVALEN_RECORD_LIST(TGSensorInfoList, TGSensorInfo)
CORVALEN_RECORD_LIST(TSpcntInfoList, TSpcntInfo)
CORVALEN_RECORD_LIST(TEncntInfoList, TEncntInfo)
CORVALEN_RECORD_LIST(TPinInfoList, TPinInfo)
CORVALEN_RECORD_LIST(TIdInfoList, TIdInfo)
CORVALEN_RECORD_LIST(TMaxspTripInfoList, TMaxspTripInfo)
CORVALEN_RECORD_LIST(TEventInfoList, TEventInfo)

#undef CORVALEN_RECORD_LIST

// The telemetry of one recording: eight lists in file order, the recording's
// path, the loaded flag and the map's search index.
//
// A container belongs to one thread at a time. m_Loaded is the hand-over flag:
// the filling thread sets it (release) only after the last record is in place;
// readers on other threads test it (acquire) before they touch the lists.
class TAsfFileInfo {
 public:
  TAsfFileInfo();
  ~TAsfFileInfo();
  TAsfFileInfo(const TAsfFileInfo&) = delete;
  TAsfFileInfo& operator=(const TAsfFileInfo&) = delete;

  // Loaded flag false, map index 0, every record of the eight lists deleted;
  // m_FileName stays.
  void Clear();

  // Each hands the record to its list (which takes ownership) and returns its index.
  int AddGpsInfo(TGpsInfo* info);
  int AddGSensorInfo(TGSensorInfo* info);
  int AddSpcntInfo(TSpcntInfo* info);
  int AddEncntInfo(TEncntInfo* info);
  int AddPinInfo(TPinInfo* info);
  int AddIdInfo(TIdInfo* info);
  int AddMaxspTripInfo(TMaxspTripInfo* info);
  int AddEventInfo(TEventInfo* info);

  TGpsInfoList* m_GpsInfoList;
  TGSensorInfoList* m_GSensorInfoList;
  TSpcntInfoList* m_SpcntInfoList;
  TEncntInfoList* m_EncntInfoList;
  TPinInfoList* m_PinInfoList;
  TIdInfoList* m_IdInfoList;                // readers use the first record
  TMaxspTripInfoList* m_MaxspTripInfoList;  // readers use the first record
  TEventInfoList* m_EventInfoList;          // readers use the first record
  UnicodeString m_FileName;
  std::atomic<bool> m_Loaded;
  int32_t m_GpsIndex;

 private:
  // Every record of the eight lists deleted, list by list in the order above.
  void DeleteRecords();

  // The lists the pointers above point at, made with the container in one
  // piece rather than one allocation each.
  struct Lists {
    TGpsInfoList gps;
    TGSensorInfoList gSensor;
    TSpcntInfoList spcnt;
    TEncntInfoList encnt;
    TPinInfoList pin;
    TIdInfoList id;
    TMaxspTripInfoList maxspTrip;
    TEventInfoList event;
  } lists_;
};
