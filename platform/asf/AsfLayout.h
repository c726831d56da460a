// The ASF layout, written once for every reader and writer of recordings: the
// object and type GUIDs as stored, the place of each field read or written
// (from the start of its object, its GUID), the recorder's fixed places, and
// little-endian reads. The C++ library only: the player's container reader,
// the recording reader, the synthesizer and the tests take it alike.
//
//   if (asflayout::IsGuid(o, asflayout::kFilePropertiesObject))
//     duration = asflayout::Le64(o + asflayout::kFilePlayDurationAt);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace asflayout {

// A GUID in its stored byte order (the first three fields little-endian).
using Guid = std::array<uint8_t, 16>;
inline bool IsGuid(const uint8_t* at, const Guid& guid) { return std::memcmp(at, guid.data(), guid.size()) == 0; }

// Top-level objects.
inline constexpr Guid kHeaderObject = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                       0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
inline constexpr Guid kDataObject = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                     0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
inline constexpr Guid kSimpleIndexObject = {0x90, 0x08, 0x00, 0x33, 0xB1, 0xE5, 0xCF, 0x11,
                                            0x89, 0xF4, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xCB};
// Header objects.
inline constexpr Guid kFilePropertiesObject = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                               0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
inline constexpr Guid kStreamPropertiesObject = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                                 0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
inline constexpr Guid kHeaderExtensionObject = {0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9, 0xCF, 0x11,
                                                0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
inline constexpr Guid kStreamBitratePropertiesObject = {0xCE, 0x75, 0xF8, 0x7B, 0x8D, 0x46, 0xD1, 0x11,
                                                        0x8D, 0x82, 0x00, 0x60, 0x97, 0xC9, 0xA2, 0xB2};
inline constexpr Guid kPaddingObject = {0x74, 0xD4, 0x06, 0x18, 0xDF, 0xCA, 0x09, 0x45,
                                        0xA4, 0xBA, 0x9A, 0xAB, 0xCB, 0x96, 0xAA, 0xE8};
// Objects of a Header Extension Object's data, and its reserved field.
inline constexpr Guid kExtendedStreamPropertiesObject = {0xCB, 0xA5, 0xE6, 0x14, 0x72, 0xC6, 0x32, 0x43,
                                                         0x83, 0x99, 0xA9, 0x69, 0x52, 0x06, 0x5B, 0x5A};
inline constexpr Guid kHeaderExtensionReserved = {0x11, 0xD2, 0xD3, 0xAB, 0xBA, 0xA9, 0xCF, 0x11,
                                                  0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
// Stream types and the error correction type of a Stream Properties Object.
inline constexpr Guid kVideoMedia = {0xC0, 0xEF, 0x19, 0xBC, 0x4D, 0x5B, 0xCF, 0x11,
                                     0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
inline constexpr Guid kAudioMedia = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11,
                                     0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
inline constexpr Guid kCommandMedia = {0xC0, 0xCF, 0xDA, 0x59, 0xE6, 0x59, 0xD0, 0x11,
                                       0xA3, 0xAC, 0x00, 0xA0, 0xC9, 0x03, 0x48, 0xF6};
inline constexpr Guid kNoErrorCorrection = {0x00, 0x57, 0xFB, 0x20, 0x55, 0x5B, 0xCF, 0x11,
                                            0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};

// Every object: its GUID, then its size (64-bit, the 24 bytes of GUID and size
// included).
inline constexpr size_t kObjectSizeAt = 16;
inline constexpr size_t kObjectHeaderBytes = 24;

// The Header Object: the number of header objects (32-bit) at 24, two reserved
// bytes, then the header objects from 30 to its size.
inline constexpr size_t kHeaderObjectCountAt = 24;
inline constexpr size_t kHeaderObjectBytes = 30;

// The File Properties Object: file id at 24, file size at 40, creation date
// (FILETIME) at 48, data packets count at 56, play duration at 64 and send
// duration at 72 (100-ns units), preroll (ms) at 80 (64-bit each), flags at
// 88, minimum and maximum data packet size at 92 and 96, maximum bitrate at 100
// (32-bit each): 104 bytes.
inline constexpr size_t kFileIdAt = 24;
inline constexpr size_t kFileSizeAt = 40;
inline constexpr size_t kFileCreationDateAt = 48;
inline constexpr size_t kFileDataPacketsAt = 56;
inline constexpr size_t kFilePlayDurationAt = 64;
inline constexpr size_t kFileSendDurationAt = 72;
inline constexpr size_t kFilePrerollAt = 80;
inline constexpr size_t kFileFlagsAt = 88;
inline constexpr size_t kFileMinPacketAt = 92;
inline constexpr size_t kFileMaxPacketAt = 96;
inline constexpr size_t kFileMaxBitrateAt = 100;
inline constexpr size_t kFilePropertiesBytes = 104;
// Its flags: the packet count and durations are not known (a broadcast).
inline constexpr uint32_t kBroadcastFlag = 1;

// The Stream Properties Object: stream type at 24, error correction type at
// 40, time offset (64-bit) at 56, type-specific data length at 64, error
// correction data length at 68 (32-bit each), flags (16-bit: the stream number
// in its low 7 bits, encrypted in bit 15) at 72, 4 reserved bytes, then the
// type-specific data at 78.
inline constexpr size_t kStreamTypeAt = 24;
inline constexpr size_t kStreamErrorCorrectionAt = 40;
inline constexpr size_t kStreamTypeDataLengthAt = 64;
inline constexpr size_t kStreamErrorDataLengthAt = 68;
inline constexpr size_t kStreamFlagsAt = 72;
inline constexpr size_t kStreamTypeDataAt = 78;
inline constexpr uint16_t kStreamNumberMask = 0x7F;
inline constexpr uint16_t kStreamEncrypted = 0x8000;
// A video stream's type-specific data: width and height (32-bit), flags (8-bit),
// the format data size (16-bit) at 9, then the format data from 11: a
// BITMAPINFOHEADER (40 bytes, its compression fourcc at 16) and any codec data.
inline constexpr size_t kVideoWidthAt = 0;
inline constexpr size_t kVideoHeightAt = 4;
inline constexpr size_t kVideoFormatSizeAt = 9;
inline constexpr size_t kVideoFormatAt = 11;
inline constexpr size_t kBitmapInfoBytes = 40;
inline constexpr size_t kBitmapCompressionAt = 16;
// An audio stream's: a WAVEFORMATEX, its format tag first and its extra size
// (16-bit) at 16 of its 18 bytes.
inline constexpr size_t kWaveFormatTagBytes = 2;
inline constexpr size_t kWaveFormatBytes = 16;
inline constexpr size_t kWaveFormatExtraSizeAt = 16;
inline constexpr size_t kWaveFormatExBytes = 18;

// The Header Extension Object: reserved GUID at 24, reserved 16-bit at 40, the
// data size (32-bit) at 42, the data (objects) from 46.
inline constexpr size_t kExtensionDataSizeAt = 42;
inline constexpr size_t kExtensionDataAt = 46;

// An Extended Stream Properties Object: start time (64-bit) at 24, end time at
// 32; Data Bitrate (32-bit, bit/s) at 40, then buffer size, initial buffer
// fullness, alternate data bitrate, alternate buffer size, alternate initial
// buffer fullness, maximum object size and flags (32-bit each) at 44 to 68; the
// stream number (16-bit, its low 7 bits) at 72, the stream language ID index
// (16-bit) at 74, Average Time Per Frame (64-bit, 100 ns) at 76, the stream
// name count (16-bit) at 84 and the payload extension system count (16-bit) at
// 86: the fixed part, 88 bytes. The stream names and payload extension systems
// follow it.
inline constexpr size_t kExtendedBitrateAt = 40;
inline constexpr size_t kExtendedStreamNumberAt = 72;
inline constexpr size_t kExtendedFrameTimeAt = 76;
inline constexpr size_t kExtendedFixedBytes = 88;

// The Data Object's header: file id at 24, Total Data Packets (64-bit) at 40,
// reserved (16-bit) at 48; the first data packet follows at 50.
inline constexpr size_t kDataFileIdAt = 24;
inline constexpr size_t kDataTotalPacketsAt = 40;
inline constexpr size_t kDataObjectHeaderBytes = 50;

// The Simple Index Object: file id at 24, entry time interval (64-bit, 100 ns)
// at 40, maximum packet count (32-bit) at 48, entries count (32-bit) at 52,
// the entries from 56, each a packet number (32-bit) and packet count (16-bit).
inline constexpr size_t kIndexIntervalAt = 40;
inline constexpr size_t kIndexMaxCountAt = 48;
inline constexpr size_t kIndexEntriesCountAt = 52;
inline constexpr size_t kIndexEntriesAt = 56;
inline constexpr size_t kIndexEntryBytes = 6;

// The recorder's fixed places in the file: its File Properties Object first
// behind the Header Object (the list's creation date at 78 and play duration
// at 94), and its picture stream's Extended Stream Properties Object at 310
// (the AVI export's converter rates: Data Bitrate at 350, Average Time Per
// Frame at 386).
inline constexpr size_t kRecorderFilePropertiesAt = kHeaderObjectBytes;
inline constexpr size_t kRecorderCreationDateAt = kRecorderFilePropertiesAt + kFileCreationDateAt;
inline constexpr size_t kRecorderPlayDurationAt = kRecorderFilePropertiesAt + kFilePlayDurationAt;
inline constexpr size_t kRecorderPictureExtendedAt = 310;

// Little-endian numbers as stored.
inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline uint64_t Le64(const uint8_t* p) {
  return static_cast<uint64_t>(Le32(p)) | static_cast<uint64_t>(Le32(p + 4)) << 32;
}

}  // namespace asflayout
