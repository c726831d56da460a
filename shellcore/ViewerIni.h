// Sections and keys of the viewer's settings file "<app>/Icon/view"
// (apppaths::ViewerIni()), each spelled once: every reader and writer of the
// file, the recording reader's decoding password included, names its entries
// through these constants.
#pragma once

#include <rtl/IniFiles.h>

namespace viewerini {
// The file keeps every value as written: a writer opens it with this rule, so a
// text the system code page cannot hold (a folder path with "é" or an emoji, a
// "〜") turns the file into UTF-8 with a byte-order mark instead of "?"; a file
// the code page holds stays as it is.
constexpr TIniTextRule TextRule = TIniTextRule::KeepEveryCharacter;
inline const char16_t* const SectionSystem = u"SYSTEM";
inline const char16_t* const SectionVersion = u"VIEWER_VER";
inline const char16_t* const KeyVersion = u"version";
inline const char16_t* const KeyStartupPassword = u"p_m";
inline const char16_t* const KeyAdminPassword = u"p_k";
inline const char16_t* const KeyScreen = u"screen";
inline const char16_t* const KeyShowSpeedSet = u"showspeedset";
inline const char16_t* const KeyTimeSet = u"TIMESET";
inline const char16_t* const KeyOpenPath = u"OPENPATH";
inline const char16_t* const KeyCopyPath = u"CPOYPATH";
inline const char16_t* const KeySetPath = u"SETPATH";
inline const char16_t* const KeyDecodePassword = u"ASF_DECODE_PASS";
// The four contact lamps (index 0 for contact 1): name, ON and OFF colour (the
// colours as decimal numbers, 0x00BBGGRR), with their defaults.
inline const char16_t* const KeyLampName[4] = {u"SETEN1", u"SETEN2", u"SETEN3", u"SETEN4"};
inline const char16_t* const KeyLampOnColor[4] = {u"SETEN1ONCOLOR", u"SETEN2ONCOLOR", u"SETEN3ONCOLOR",
                                                  u"SETEN4ONCOLOR"};
inline const char16_t* const KeyLampOffColor[4] = {u"SETEN1OFFCOLOR", u"SETEN2OFFCOLOR", u"SETEN3OFFCOLOR",
                                                   u"SETEN4OFFCOLOR"};
inline const char16_t* const DefaultLampName[4] = {u"接点1", u"接点2", u"接点3", u"接点4"};
constexpr int DefaultLampOnColor = 65280;      // green
constexpr int DefaultLampOffColor = 16777215;  // white
// The driving diagnosis: deduction points per event and whether a deduction
// scales by the recorded hours ("DISABLE": it does not), one pair per category.
inline const char16_t* const KeyAccelDeduction = u"ACCEL_DEDUCTION_POINTS";
inline const char16_t* const KeyBrakeDeduction = u"BRAKE_DEDUCTION_POINTS";
inline const char16_t* const KeySteeringDeduction = u"STEERING_DEDUCTION_POINTS";
inline const char16_t* const KeySpeedDeduction = u"SPEED_DEDUCTION_POINTS";
inline const char16_t* const KeyEngineRotDeduction = u"ENGINE_ROT_DEDUCTION_POINTS";
inline const char16_t* const KeyIdlingDeduction = u"IDLIMG_DEDUCTION_POINTS";
inline const char16_t* const KeyAccelDrivingTime = u"ACCEL_DRIVING_TIME";
inline const char16_t* const KeyBrakeDrivingTime = u"BRAKE_DRIVING_TIME";
inline const char16_t* const KeySteeringDrivingTime = u"STEERING_DRIVING_TIME";
inline const char16_t* const KeySpeedDrivingTime = u"SPEED_DRIVING_TIME";
inline const char16_t* const KeyEngineRotDrivingTime = u"ENGINE_ROT_DRIVING_TIME";
inline const char16_t* const KeyIdlingDrivingTime = u"IDLIMG_DRIVING_TIME";
// The chart's five curve boxes: 1 hides the curve.
inline const char16_t* const KeyChartSpeed = u"SPD";
inline const char16_t* const KeyChartEngine = u"ENG";
inline const char16_t* const KeyChartFrontBack = u"FB";
inline const char16_t* const KeyChartUpDown = u"UD";
inline const char16_t* const KeyChartLeftRight = u"LR";

}  // namespace viewerini
