// Class identifiers of the outside filter libraries (for their tests and the
// programs that create them by class rather than by friendly name).
#pragma once

#include <media/Com.h>

constexpr CLSID CLSID_FfdshowVideoDecoder = MakeGuid("73E1ABB4-9A98-4B32-9157-63C58F1F69ED");
constexpr CLSID CLSID_FfdshowAudioDecoder = MakeGuid("D3948729-C163-4155-995A-79C65CFFF23B");
constexpr CLSID CLSID_SarnetteDataDecoder = MakeGuid("2B0B8230-CA36-4F1F-819F-10207E3D0028");

// "InitSarnette": the address of the 4-byte key base, the decoding password's
// bytes and their count. Returns 0 when the key was set.
using InitSarnetteFn = int (*)(const void* keyBase, const char* password, int length);
