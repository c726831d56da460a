/*
 * Checks the telemetry record types and their containers. Each record type starts at fixed initial
 * values. TContainerList frees its records on DeleteAll and in its destructor, but the base Clear
 * leaves them to the caller. Add returns consecutive indices. TAsfFileInfo::Clear empties all
 * eight lists and resets the loaded flag and GPS index, while the file name stays.
 */
#include <gtest/gtest.h>

#include "recording/AsfFileInfo.h"

namespace {

// A record that counts its destructions.
struct Counted {
  // Counts Counted objects made and not yet destroyed. It is static and outlives each test, so the
  // test that reads it sets it to 0 first.
  static int alive;
  Counted() { ++alive; }
  ~Counted() { --alive; }
};
int Counted::alive = 0;

}  // namespace

TEST(Records, StartWithTheirInitialValues) {
  TGpsInfo gps;
  EXPECT_EQ(gps.m_Time, 0);
  EXPECT_EQ(gps.m_Latitude, AnsiString("0"));
  EXPECT_EQ(gps.m_Longitude, AnsiString("0"));
  EXPECT_TRUE(gps.m_Speed.IsEmpty());
  EXPECT_EQ(gps.m_Course, 0.0f);
  TIdInfo id;
  EXPECT_EQ(id.m_Serial, UnicodeString(u"0"));
  EXPECT_EQ(id.m_VehicleNo, UnicodeString(u"0"));
  EXPECT_EQ(id.m_SpeedCoef, 0.0f);
  EXPECT_EQ(id.m_EngineCoef, 0.0f);
  TEventInfo ev;
  // The six fields are added so that one comparison covers them all.
  EXPECT_EQ(ev.m_Steering + ev.m_Accel + ev.m_Brake + ev.m_OverSpeed + ev.m_OverRev + ev.m_IdlingMin, 0.0f);
  TPinInfo pin;
  EXPECT_EQ(pin.m_Pin1 + pin.m_Pin2 + pin.m_Pin3 + pin.m_Pin4, 0.0f);
}

TEST(ContainerList, DeleteAllAndDestructorOwnTheRecordsButClearDoesNot) {
  Counted::alive = 0;
  {
    TContainerList<Counted> list;
    list.DeleteAll();  // empty: nothing happens
    EXPECT_EQ(list.Count(), 0);
    // Adds through TList::Add directly, so the list holds the raw pointers that DeleteAll and the
    // destructor are then expected to delete.
    for (int i = 0; i < 3; ++i) list.TList::Add(new Counted);
    ASSERT_EQ(Counted::alive, 3);
    list.DeleteAll();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(Counted::alive, 0);

    // Clear does not delete this record, so it is deleted by hand below; otherwise it would leak
    // and alive would stay at 1 after the scope.
    Counted* kept = new Counted;
    list.TList::Add(kept);
    list.Clear();  // the base Clear leaves the record to the caller
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(Counted::alive, 1);
    delete kept;

    list.TList::Add(new Counted);
    list.TList::Add(new Counted);
  }
  EXPECT_EQ(Counted::alive, 0) << "the destructor deletes what is left";
}

TEST(ContainerList, AddReturnsConsecutiveIndices) {
  TGpsInfoList list;
  for (int i = 0; i < 4; ++i) {
    auto* rec = new TGpsInfo;
    rec->m_Time = i * 1000;
    // Add returns the new record's index, so the four adds give 0, 1, 2 and 3, and Item(2) holds
    // the time 2 * 1000.
    EXPECT_EQ(list.Add(rec), i);
  }
  EXPECT_EQ(list.Item(2)->m_Time, 2000);
}

TEST(AsfFileInfo, ClearKeepsTheFileNameAndEmptiesEveryList) {
  TAsfFileInfo info;
  EXPECT_FALSE(info.m_Loaded.load());
  EXPECT_EQ(info.m_GpsIndex, 0);
  EXPECT_TRUE(info.m_FileName.IsEmpty());
  info.m_FileName = UnicodeString("/card/DATA/REC_1.asf");
  EXPECT_EQ(info.AddGpsInfo(new TGpsInfo), 0);
  EXPECT_EQ(info.AddGpsInfo(new TGpsInfo), 1);
  EXPECT_EQ(info.AddGSensorInfo(new TGSensorInfo), 0);
  EXPECT_EQ(info.AddSpcntInfo(new TSpcntInfo), 0);
  EXPECT_EQ(info.AddEncntInfo(new TEncntInfo), 0);
  EXPECT_EQ(info.AddPinInfo(new TPinInfo), 0);
  EXPECT_EQ(info.AddIdInfo(new TIdInfo), 0);
  EXPECT_EQ(info.AddMaxspTripInfo(new TMaxspTripInfo), 0);
  EXPECT_EQ(info.AddEventInfo(new TEventInfo), 0);
  info.m_Loaded = true;
  info.m_GpsIndex = 7;

  info.Clear();
  EXPECT_FALSE(info.m_Loaded.load());
  EXPECT_EQ(info.m_GpsIndex, 0);
  EXPECT_EQ(info.m_FileName, UnicodeString("/card/DATA/REC_1.asf"));
  // The counts of all eight lists are added, so a single check shows that each one is empty.
  EXPECT_EQ(info.m_GpsInfoList->Count() + info.m_GSensorInfoList->Count() + info.m_SpcntInfoList->Count() +
                info.m_EncntInfoList->Count() + info.m_PinInfoList->Count() + info.m_IdInfoList->Count() +
                info.m_MaxspTripInfoList->Count() + info.m_EventInfoList->Count(),
            0);
}
