/*
 * Sets default values for the eight telemetry record types, gives each record list an appending
 * Add, and runs the container that holds one list of each kind. The container's list pointers
 * point at lists stored inside the container itself. A record passed to an Add method belongs to
 * its list until Clear or the destructor deletes every record.
 */
#include "recording/AsfFileInfo.h"

// Latitude and longitude start as the text "0", while m_Speed starts empty.
TGpsInfo::TGpsInfo() : m_Time(0), m_Latitude("0"), m_Longitude("0"), m_Speed(), m_Course(0) {}

TGSensorInfo::TGSensorInfo() : m_Time(0), m_GUpDown(0), m_GLeftRight(0), m_GFrontBack(0) {}

TSpcntInfo::TSpcntInfo() : m_Time(0), m_SpeedPulses(0) {}

TEncntInfo::TEncntInfo() : m_Time(0), m_EnginePulses(0) {}

TPinInfo::TPinInfo() : m_Time(0), m_Pin1(0), m_Pin2(0), m_Pin3(0), m_Pin4(0) {}

TIdInfo::TIdInfo() : m_Time(0), m_Serial(u"0"), m_VehicleNo(u"0"), m_SpeedCoef(0), m_EngineCoef(0) {}

TMaxspTripInfo::TMaxspTripInfo() : m_Time(0), m_MaxSpeed(0), m_Distance(0) {}

TEventInfo::TEventInfo()
    : m_Time(0), m_Steering(0), m_Accel(0), m_Brake(0), m_OverSpeed(0), m_OverRev(0), m_IdlingMin(0) {}

// Each list's Add returns the index that TList::Add gives, so the first record added gets index 0.
#define CORVALEN_RECORD_LIST_IMPL(ListName, Record) \
  ListName::~ListName() = default;                  \
  int ListName::Add(Record* item) { return TList::Add(item); }

CORVALEN_RECORD_LIST_IMPL(TGpsInfoList, TGpsInfo)
CORVALEN_RECORD_LIST_IMPL(TGSensorInfoList, TGSensorInfo)
CORVALEN_RECORD_LIST_IMPL(TSpcntInfoList, TSpcntInfo)
CORVALEN_RECORD_LIST_IMPL(TEncntInfoList, TEncntInfo)
CORVALEN_RECORD_LIST_IMPL(TPinInfoList, TPinInfo)
CORVALEN_RECORD_LIST_IMPL(TIdInfoList, TIdInfo)
CORVALEN_RECORD_LIST_IMPL(TMaxspTripInfoList, TMaxspTripInfo)
CORVALEN_RECORD_LIST_IMPL(TEventInfoList, TEventInfo)

#undef CORVALEN_RECORD_LIST_IMPL

TAsfFileInfo::TAsfFileInfo()
    : m_GpsInfoList(&lists_.gps),
      m_GSensorInfoList(&lists_.gSensor),
      m_SpcntInfoList(&lists_.spcnt),
      m_EncntInfoList(&lists_.encnt),
      m_PinInfoList(&lists_.pin),
      m_IdInfoList(&lists_.id),
      m_MaxspTripInfoList(&lists_.maxspTrip),
      m_EventInfoList(&lists_.event),
      m_FileName(),
      m_Loaded(false),
      m_GpsIndex(0) {}

// DeleteRecords empties every list first, so each list's own destructor, which runs after this
// body, finds the list empty and returns at once.
TAsfFileInfo::~TAsfFileInfo() { DeleteRecords(); }

void TAsfFileInfo::Clear() {
  // The flag is lowered before any record is deleted, so a reader that tests it with acquire after
  // this point sees the container as not loaded.
  m_Loaded.store(false, std::memory_order_release);
  m_GpsIndex = 0;
  DeleteRecords();
}

void TAsfFileInfo::DeleteRecords() {
  m_GpsInfoList->DeleteAll();
  m_GSensorInfoList->DeleteAll();
  m_SpcntInfoList->DeleteAll();
  m_EncntInfoList->DeleteAll();
  m_PinInfoList->DeleteAll();
  m_IdInfoList->DeleteAll();
  m_MaxspTripInfoList->DeleteAll();
  m_EventInfoList->DeleteAll();
}

// Add each pointer only once: DeleteAll deletes every slot, so a pointer stored twice would be
// deleted twice.
int TAsfFileInfo::AddGpsInfo(TGpsInfo* info) { return m_GpsInfoList->Add(info); }
int TAsfFileInfo::AddGSensorInfo(TGSensorInfo* info) { return m_GSensorInfoList->Add(info); }
int TAsfFileInfo::AddSpcntInfo(TSpcntInfo* info) { return m_SpcntInfoList->Add(info); }
int TAsfFileInfo::AddEncntInfo(TEncntInfo* info) { return m_EncntInfoList->Add(info); }
int TAsfFileInfo::AddPinInfo(TPinInfo* info) { return m_PinInfoList->Add(info); }
int TAsfFileInfo::AddIdInfo(TIdInfo* info) { return m_IdInfoList->Add(info); }
int TAsfFileInfo::AddMaxspTripInfo(TMaxspTripInfo* info) { return m_MaxspTripInfoList->Add(info); }
int TAsfFileInfo::AddEventInfo(TEventInfo* info) { return m_EventInfoList->Add(info); }
