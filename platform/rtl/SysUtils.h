// Conversions, formatting, text helpers and file helpers of the runtime.
//
// Numbers always use '.' as the decimal separator and ',' as the thousands
// separator. Paths are plain Linux paths with "/" as the folder separator; names
// are UTF-8 on disk.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <vector>

#include "DateTime.h"
#include "Exception.h"
#include "OSError.h"
#include "System.h"

using TBytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------
// Integers

UnicodeString IntToStr(int value);
UnicodeString IntToStr(unsigned int value);
UnicodeString IntToStr(long value);
UnicodeString IntToStr(unsigned long value);
UnicodeString IntToStr(long long value);
UnicodeString IntToStr(unsigned long long value);
// Upper-case hexadecimal with at least `digits` digits; a negative value shows its
// two's complement (32 bits for int, 64 bits for the 64-bit overloads).
UnicodeString IntToHex(int value, int digits);
UnicodeString IntToHex(unsigned int value, int digits);
UnicodeString IntToHex(long value, int digits);
UnicodeString IntToHex(unsigned long value, int digits);
UnicodeString IntToHex(long long value, int digits);
UnicodeString IntToHex(unsigned long long value, int digits);

// Decimal with optional blanks before and a sign, or hexadecimal after "$" or "0x";
// nothing may follow. Bad text raises EConvertError "'abc' is not a valid integer value".
int StrToInt(const UnicodeString& s);
int StrToIntDef(const UnicodeString& s, int def);
bool TryStrToInt(const UnicodeString& s, int& value);
long long StrToInt64(const UnicodeString& s);
long long StrToInt64Def(const UnicodeString& s, long long def);
bool TryStrToInt64(const UnicodeString& s, long long& value);

// "-1"/"0" (or "True"/"False" with useBoolStrs); StrToBool takes either, and numbers.
UnicodeString BoolToStr(bool value, bool useBoolStrs = false);
bool StrToBool(const UnicodeString& s);
bool StrToBoolDef(const UnicodeString& s, bool def);
bool TryStrToBool(const UnicodeString& s, bool& value);

// ---------------------------------------------------------------------------
// Floating point

// Blanks around, sign, digits with '.', optional exponent. Bad text, and a
// number beyond the double's range ("1e400"), raises EConvertError "'abc' is
// not a valid floating point value"; a number too small for it reads as the
// nearest double (a denormal, or zero).
double StrToFloat(const UnicodeString& s);
double StrToFloatDef(const UnicodeString& s, double def);
bool TryStrToFloat(const UnicodeString& s, double& value);

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// General format with 15 significant digits: 0.1 "0.1", 100 "100", 1e15 "1E15",
// 1.5e-7 "1.5E-7", 1/3 "0.333333333333333". Fixed notation while the decimal
// exponent of the value rounded to 15 digits lies between -4 and 14
// (0.0001 "0.0001", 0.00001 "1E-5", 1e14 "100000000000000"); otherwise scientific.
// NaN and infinities give "NAN", "INF" and "-INF".
UnicodeString FloatToStr(double value);
// ffGeneral: as FloatToStr with `precision` digits and at least `digits` exponent
// digits; ffExponent "-d.dddE+ddd" with `precision` digits; ffFixed `digits`
// decimals; ffNumber like ffFixed with thousands separators; ffCurrency like
// ffNumber with the currency sign ("¥1,235", "-¥1,235").
UnicodeString FloatToStrF(double value, TFloatFormat format, int precision, int digits);
// Patterns: "0" digit, "#" optional digit, "." decimal point, "," thousands
// separators, "E+0"/"E-0" exponent, "..." / '...' literal text, ";" separates the
// positive, negative and zero sections. Halves round away from zero.
UnicodeString FormatFloat(const UnicodeString& format, double value);

// ---------------------------------------------------------------------------
// Format

// One argument of Format. Strings and pointers are held by address: a TVarRec is
// only meant to live for the call it is passed to.
class TVarRec {
 public:
  enum Kind {
    vtInteger,
    vtInt64,
    vtExtended,
    vtUnicodeString,
    vtAnsiString,
    vtPChar,
    vtPWideChar,
    vtPointer,
    vtChar,
    vtWideChar,
    vtBoolean
  };

  TVarRec(int v) : kind_(vtInteger), i_(v) {}
  TVarRec(unsigned int v) : kind_(vtInt64), i_(static_cast<long long>(v)) {}
  TVarRec(long v) : kind_(vtInt64), i_(v) {}
  TVarRec(unsigned long v) : kind_(vtInt64), i_(static_cast<long long>(v)) {}
  TVarRec(long long v) : kind_(vtInt64), i_(v) {}
  TVarRec(unsigned long long v) : kind_(vtInt64), i_(static_cast<long long>(v)) {}
  TVarRec(short v) : kind_(vtInteger), i_(v) {}
  TVarRec(unsigned short v) : kind_(vtInteger), i_(v) {}
  TVarRec(signed char v) : kind_(vtInteger), i_(v) {}
  TVarRec(unsigned char v) : kind_(vtInteger), i_(v) {}
  TVarRec(double v) : kind_(vtExtended), d_(v) {}
  TVarRec(float v) : kind_(vtExtended), d_(v) {}
  TVarRec(long double v) : kind_(vtExtended), d_(static_cast<double>(v)) {}
  TVarRec(bool v) : kind_(vtBoolean), i_(v ? 1 : 0) {}
  TVarRec(char v) : kind_(vtChar), i_(static_cast<unsigned char>(v)) {}
  TVarRec(char16_t v) : kind_(vtWideChar), i_(v) {}
  TVarRec(const UnicodeString& v) : kind_(vtUnicodeString), p_(&v) {}
  TVarRec(const AnsiString& v) : kind_(vtAnsiString), p_(&v) {}
  TVarRec(const char* v) : kind_(vtPChar), p_(v) {}
  TVarRec(const char16_t* v) : kind_(vtPWideChar), p_(v) {}
  TVarRec(std::nullptr_t) : kind_(vtPointer), p_(nullptr) {}
  // Other text types would need a temporary that dies before the call: convert
  // them to UnicodeString first, in the caller.
  TVarRec(const std::string&) = delete;
  TVarRec(const std::u16string&) = delete;
  // Any other pointer is a pointer argument (for %p).
  template <typename T, typename = std::enable_if_t<!std::is_same_v<std::remove_cv_t<T>, char> &&
                                                    !std::is_same_v<std::remove_cv_t<T>, char16_t>>>
  TVarRec(T* v) : kind_(vtPointer), p_(const_cast<const void*>(static_cast<const volatile void*>(v))) {}
  // Unscoped enumerations pass as their integer value.
  template <typename E, typename = std::enable_if_t<std::is_enum_v<E>>, typename = void>
  TVarRec(E v) : kind_(vtInt64), i_(static_cast<long long>(v)) {}

  Kind VType() const { return kind_; }
  long long AsInteger() const { return i_; }
  double AsExtended() const { return d_; }
  const void* AsPointer() const { return p_; }

 private:
  Kind kind_;
  union {
    long long i_;
    double d_;
    const void* p_;
  };
};

// The runtime's format strings: "%" ["index:"] ["-"] [width] ["." precision] type,
// where index, width and precision may be "*" (taken from the arguments).
// Types: d (integer; precision = least digits), u (unsigned), x (upper-case hex),
// e (scientific, precision = digits, default 15), f (fixed, precision = decimals,
// default 2), g (general, default 15 digits), n (fixed with thousands separators),
// m (currency), p (pointer), s (text; precision = most characters); "%%" is '%'.
// A width pads with blanks on the left ("-": on the right). "%0:s" takes argument
// 0 and the next unindexed one follows it.
// An argument of the wrong kind or an unknown type raises EConvertError
// "Format '<format>' invalid or incompatible with argument"; a missing argument
// "No argument for format '<format>'" (the format cut to 31 characters).
UnicodeString Format(const UnicodeString& format, std::initializer_list<TVarRec> args);
UnicodeString Format(const UnicodeString& format, const TVarRec* args, int argsHigh);
template <typename... Args>
UnicodeString Format(const UnicodeString& format, const Args&... args) {
  const TVarRec list[] = {args..., TVarRec(0)};
  return Format(format, list, static_cast<int>(sizeof...(Args)) - 1);
}

// ---------------------------------------------------------------------------
// Text

UnicodeString Trim(const UnicodeString& s);
UnicodeString TrimLeft(const UnicodeString& s);
UnicodeString TrimRight(const UnicodeString& s);
AnsiString Trim(const AnsiString& s);
AnsiString TrimLeft(const AnsiString& s);
AnsiString TrimRight(const AnsiString& s);

// ASCII letters only.
UnicodeString UpperCase(const UnicodeString& s);
UnicodeString LowerCase(const UnicodeString& s);
// Letters of every script the case tables cover (Latin, Greek, Cyrillic, full-width).
UnicodeString AnsiUpperCase(const UnicodeString& s);
UnicodeString AnsiLowerCase(const UnicodeString& s);

// Ordinal comparisons returning < 0, 0 or > 0. CompareText and SameText ignore the
// case of ASCII letters; the Ansi... forms ignore case by the wider tables.
int CompareStr(const UnicodeString& a, const UnicodeString& b);
int CompareText(const UnicodeString& a, const UnicodeString& b);
bool SameStr(const UnicodeString& a, const UnicodeString& b);
bool SameText(const UnicodeString& a, const UnicodeString& b);
int AnsiCompareStr(const UnicodeString& a, const UnicodeString& b);
int AnsiCompareText(const UnicodeString& a, const UnicodeString& b);
bool AnsiSameStr(const UnicodeString& a, const UnicodeString& b);
bool AnsiSameText(const UnicodeString& a, const UnicodeString& b);

enum TReplaceFlag { rfReplaceAll, rfIgnoreCase };
using TReplaceFlags = Set<TReplaceFlag, rfReplaceAll, rfIgnoreCase>;
UnicodeString StringReplace(const UnicodeString& s, const UnicodeString& oldPattern, const UnicodeString& newPattern,
                            TReplaceFlags flags);

UnicodeString StringOfChar(char16_t c, int count);
// 'text' with every ' doubled.
UnicodeString QuotedStr(const UnicodeString& s);
UnicodeString AnsiQuotedStr(const UnicodeString& s, char16_t quote);
// The text between the quotes with doubled quotes undone; text that does not start
// with the quote comes back unchanged.
UnicodeString AnsiDequotedStr(const UnicodeString& s, char16_t quote);
// 1-based position of sub in s, 0 when absent.
int AnsiPos(const UnicodeString& sub, const UnicodeString& s);
int Pos(const UnicodeString& sub, const UnicodeString& s);
// Whether s[index] (1-based) is one of the delimiters; index of the last one.
bool IsDelimiter(const UnicodeString& delimiters, const UnicodeString& s, int index);
int LastDelimiter(const UnicodeString& delimiters, const UnicodeString& s);

// ---------------------------------------------------------------------------
// Encodings

// A text encoding, as used by the string lists and string streams. The instances
// are static: TEncoding::Default (the system code page, CP932), TEncoding::ANSI
// (the same), TEncoding::UTF8, TEncoding::Unicode (UTF-16LE),
// TEncoding::BigEndianUnicode, TEncoding::ASCII.
class TEncoding {
 public:
  virtual ~TEncoding() = default;
  virtual TBytes GetBytes(const UnicodeString& s) const = 0;
  virtual UnicodeString GetString(const uint8_t* bytes, size_t count) const = 0;
  UnicodeString GetString(const TBytes& bytes) const { return GetString(bytes.data(), bytes.size()); }
  // The byte-order mark written before text in this encoding (empty for none).
  virtual TBytes GetPreamble() const { return {}; }
  virtual int CodePage() const = 0;

  // The encoding whose byte-order mark starts buf (UTF-8, UTF-16LE, UTF-16BE), or
  // nullptr; preambleSize gets the mark's length.
  static TEncoding* DetectBom(const uint8_t* buf, size_t size, size_t* preambleSize);

  static TEncoding* const Default;
  static TEncoding* const ANSI;
  static TEncoding* const ASCII;
  static TEncoding* const UTF8;
  static TEncoding* const Unicode;
  static TEncoding* const BigEndianUnicode;
};

// ---------------------------------------------------------------------------
// Files and folders. Functions returning bool set the last OS error on failure.

bool FileExists(const UnicodeString& fileName, bool followLink = true);  // not folders
bool DirectoryExists(const UnicodeString& dir, bool followLink = true);
// Creates the folder and its missing parents; true when it exists afterwards. An
// empty name raises EInOutError "Unable to create directory".
bool ForceDirectories(const UnicodeString& dir);
bool CreateDir(const UnicodeString& dir);
bool RemoveDir(const UnicodeString& dir);
bool DeleteFile(const UnicodeString& fileName);
// Fails (ERROR_ALREADY_EXISTS) when newName exists, like the original platform.
bool RenameFile(const UnicodeString& oldName, const UnicodeString& newName);
// Copies the content, permissions and modification time. With failIfExists an
// existing target is kept and the call fails (ERROR_FILE_EXISTS); a copy that
// fails half-way removes the partial target. Without followLink a source that is
// a link fails (ERROR_CANT_RESOLVE_FILENAME). Files only: a folder, pipe, device
// or socket as the source or the target fails (ERROR_ACCESS_DENIED), never
// waited on.
bool CopyFile(const UnicodeString& existingName, const UnicodeString& newName, bool failIfExists,
              bool followLink = true);

// The read-only rule: a file without any write permission bit (faReadOnly) can be
// neither deleted nor replaced, whatever the rights of the process. DeleteFile,
// CopyFile onto an existing file, WriteFileAtomically and the system layer's
// replacing move fail on it with ERROR_ACCESS_DENIED. Whether the entry at this
// path (a link not followed) is such a file.
bool IsReadOnlyFile(const UnicodeString& fileName);

// Replaces a file's content whole or not at all, also when the process is killed
// or the disk fills midway: the bytes go to a temporary file beside it
// (TempFileName), are flushed to the disk, and that file is renamed over it. An
// existing file keeps its permissions (and its owner where the process may give
// it); a new one gets 0666 less the umask. With followLink a link at fileName
// keeps naming the file whose content is replaced; without, a link there fails
// (ERROR_CANT_RESOLVE_FILENAME). A read-only file, or a folder, pipe, device or
// socket of that name fails (ERROR_ACCESS_DENIED). The temporary files that
// killed writers left for this file go first (RemoveStaleTempFiles). False with
// the last error set on failure; the file is then as it was.
bool WriteFileAtomically(const UnicodeString& fileName, const void* data, size_t size, bool followLink = true);
// A new name for a temporary file beside fileName that is to become fileName:
// "." + its name + ".tmp" + this process's id + "_" + a number, then extension
// ("/a/b.ini" gives "/a/.b.ini.tmp4711_0"). Nothing of that name exists when it
// is made. A name too long for such a name to fit the file system's limit is cut
// in it (the same way every time, so that RemoveStaleTempFiles finds it). "" with
// the last error set when no name can be had: not even a cut name fits
// (ERROR_FILENAME_EXCED_RANGE), the folder cannot be read, or a few dozen names
// in a row are taken.
UnicodeString TempFileName(const UnicodeString& fileName, const UnicodeString& extension = UnicodeString());
// Removes the files beside fileName that TempFileName named for it (with this
// extension) in processes that no longer run. A link of such a name goes as a
// name, never followed; folders stay.
void RemoveStaleTempFiles(const UnicodeString& fileName, const UnicodeString& extension = UnicodeString());
// The same for the temporary files (with this extension) of every name in folder.
void RemoveStaleTempFilesIn(const UnicodeString& folder, const UnicodeString& extension);

// Paths on a recorder's card. The card's file system (FAT) finds a name whatever
// its case and holds no links, so a link found on a card was planted and is never
// followed. Below root (the card's root folder, taken as it is) each name of path
// (absolute below root, or relative to it) finds the existing entry whatever its
// case, its own spelling first; a name not found keeps its spelling, so a new
// entry is made as the program spells it. A link at any level below root fails
// (ERROR_CANT_RESOLVE_FILENAME), as do ".." and a path outside root
// (ERROR_BAD_PATHNAME). Returns the path as the card holds it, or "" with the
// last error set.
UnicodeString CardPath(const UnicodeString& root, const UnicodeString& path);

UnicodeString ExtractFilePath(const UnicodeString& fileName);  // "dir/" (with the slash)
UnicodeString ExtractFileDir(const UnicodeString& fileName);   // "dir" ("/" for the root)
UnicodeString ExtractFileName(const UnicodeString& fileName);
UnicodeString ExtractFileExt(const UnicodeString& fileName);  // ".ext" or ""
UnicodeString ChangeFileExt(const UnicodeString& fileName, const UnicodeString& ext);
UnicodeString IncludeTrailingPathDelimiter(const UnicodeString& s);
UnicodeString ExcludeTrailingPathDelimiter(const UnicodeString& s);  // "/" stays "/"
// Absolute form of a path: made absolute against the current folder, "." and ".."
// resolved by name (links are not followed).
UnicodeString ExpandFileName(const UnicodeString& fileName);
constexpr char16_t PathDelim = u'/';

UnicodeString GetCurrentDir();
bool SetCurrentDir(const UnicodeString& dir);

// Modification time of a file (not a folder): local date-time; false when missing.
bool FileAge(const UnicodeString& fileName, TDateTime& fileDateTime);
// The packed file date of a file (see FileDateToDateTime), -1 when missing.
int FileAge(const UnicodeString& fileName);
// The packed file date of an open descriptor, -1 on failure.
int FileGetDate(int handle);
// Sets a file's modification time from a packed file date; 0 or an error code.
int FileSetDate(const UnicodeString& fileName, int fileDate);

// Attributes (the fa... values below) or -1 when the entry does not exist.
int FileGetAttr(const UnicodeString& fileName);

// Total and free bytes of a drive (0 the current folder's, 1 A:, 3 C:, ...), -1 when
// the drive does not exist or cannot be read. Drive letters are resolved by the
// system layer through SetDriveRootResolver; without a resolver only 0 (current
// folder) and 3 (C:, the root file system) are known.
long long DiskSize(Byte drive);
long long DiskFree(Byte drive);
// Installs the function that gives the mount folder of a drive number ("" unknown).
void SetDriveRootResolver(std::function<UnicodeString(int drive)> resolver);

// Attributes of directory entries. A name beginning with "." (other than "." and
// "..") is hidden; an entry without any write permission bit is read-only; a
// regular file has the archive bit; devices, pipes and sockets are system files.
constexpr int faReadOnly = 0x01;
constexpr int faHidden = 0x02;
constexpr int faSysFile = 0x04;
constexpr int faVolumeID = 0x08;
constexpr int faDirectory = 0x10;
constexpr int faArchive = 0x20;
constexpr int faNormal = 0x80;
constexpr int faSymLink = 0x400;
constexpr int faAnyFile = 0x1FF;

struct TSearchRec {
  int Time = 0;        // packed local file date (see FileDateToDateTime)
  long long Size = 0;  // 0 for folders
  int Attr = 0;
  UnicodeString Name;  // the entry's name, without its folder
  int ExcludeAttr = 0;
  TDateTime TimeStamp;               // local modification time
  std::shared_ptr<void> FindHandle;  // the search in progress
};

// Searches the folder of `path` for names matching its last part (wildcards * and
// ?, matched without regard to case, "*.*" matches every name). Entries are listed
// "." and ".." first (when they match), then by name. Hidden, system and folder
// entries come only when `attr` asks for them. A link is listed as itself, never
// followed: faSymLink and faSysFile, with faDirectory when it leads to a folder;
// its size and time are its own. Returns 0 and fills `rec`, or
// ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND; FindNext returns 0 or
// ERROR_NO_MORE_FILES. FindClose ends the search (the record's destructor does too).
// With `times` false, the search leaves every entry's Time and TimeStamp 0 (no
// local time is reckoned for them).
int FindFirst(const UnicodeString& path, int attr, TSearchRec& rec, bool times = true);
int FindNext(TSearchRec& rec);
void FindClose(TSearchRec& rec);
// Reads up to count bytes from offset of the entry the search gave last, opened
// for reading relative to the searched folder: a link in the entry's place is not
// followed, a pipe is not waited on. The bytes read (fewer at the end), or -1 with
// the last OS error set. Where the system batches its calls, a small read of a
// file also reads the same bytes of the regular files listed after it, which
// later reads of theirs are answered with: such a read gives the bytes the file
// held when it was read ahead (a file changed, removed or replaced by a link
// since gives its earlier bytes, never a link's target). One by one, an entry's
// file is opened once for all its reads; once a search's found files are read,
// each regular file it finds is opened when its turn comes and its state taken
// on that descriptor. Such a search holds at most 40 descriptors at a time however
// many files it reads (those of the files it is done with are closed in groups,
// and at once where the process runs out of descriptors), only its folder's once
// it has given its last entry, none once closed, and closes none it did not open.
// The environment variable CORVALEN_NO_IORING makes every call one by one (same
// results).
int ReadFoundFile(const TSearchRec& rec, long long offset, void* buffer, int count);
// Whether rec.Name spells the entry's name exactly; false for a name whose bytes
// are not UTF-8 text (rec.Name shows U+FFFD for them, and names no file).
bool FoundNameIsText(const TSearchRec& rec);
