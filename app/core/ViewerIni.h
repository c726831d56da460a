// Sections and keys of the viewer's settings file "<app>/Icon/view"
// (apppaths::ViewerIni()), each spelled once: every reader and writer of the
// file, the recording reader's decoding password included, names its entries
// through these constants.
#pragma once

namespace viewerini {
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
}  // namespace viewerini
