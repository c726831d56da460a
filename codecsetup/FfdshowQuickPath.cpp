// The quick path's amendments of another installation's configuration: the
// program lists, the two format switches and the take-over of ffdshow's path.
#include <string>
#include <vector>

#include <win/RegistryApi.h>

#include "codecsetup/CodecSetup.h"
#include "codecsetup/FfdshowRegistry.h"

namespace codecsetup {

namespace {

const char16_t* const RevisionValue = u"revision";
const char16_t* const PathValue = u"pth";
const char16_t* const KeptPathValue = u"vormelix";

struct ListRule {
  const char16_t* value;
  const char16_t* separator;
  bool extendEmpty;
};

ListRule RuleOf(ProgramList kind) {
  return kind == ProgramList::UseOnlyIn ? ListRule{u"useonlyin", u"\r\n", false} : ListRule{u"whitelist", u";", true};
}

bool EndsWith(const UnicodeString& text, const UnicodeString& tail) {
  return text.Length() >= tail.Length() && text.str().ends_with(tail.str());
}

// Adds the program to one list value of the open key, keeping the value's type.
// A value that is not text (other than the DWORD 0 that switches the list off)
// cannot take the name: it stays and the step fails.
void ExtendListValue(TRegistry& reg, const UnicodeString& key, ProgramList kind) {
  const ListRule rule = RuleOf(kind);
  const TRegDataType type = reg.GetDataType(rule.value);
  const bool text = !reg.ValueExists(rule.value) || type == rdString || type == rdExpandString;
  const UnicodeString list = reg.GetDataAsString(rule.value);
  if (!text) {
    if (list == UnicodeString(u"0")) return;
    ReportFailure(UnicodeString(ListedProgramName) + u" is not added to " + KeyText(HKEY_CURRENT_USER, key) + u" " +
                  rule.value + u": the value is not text");
    return;
  }
  const UnicodeString extended = AddToProgramList(kind, list);
  if (extended == list) return;
  if (type == rdExpandString)
    reg.WriteExpandString(rule.value, extended);
  else
    reg.WriteString(rule.value, extended);
}

// A value of the open key as it is stored: type and bytes.
bool ReadRaw(TRegistry& reg, const char16_t* name, DWORD& type, std::vector<BYTE>& data) {
  DWORD size = 0;
  if (RegQueryValueEx(reg.CurrentKey(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  data.resize(size);
  if (size > 0 && RegQueryValueEx(reg.CurrentKey(), name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
    return false;
  data.resize(size);
  return true;
}

}  // namespace

UnicodeString AddToProgramList(ProgramList kind, const UnicodeString& list) {
  const ListRule rule = RuleOf(kind);
  if (list == UnicodeString(u"0") || (list.IsEmpty() && !rule.extendEmpty)) return list;
  if (list.Pos(ListedProgramName) > 0) return list;
  UnicodeString extended = list;
  // An entry that lacks its separator keeps it, so the name becomes an entry of
  // its own instead of being joined to it.
  const bool ended =
      list.IsEmpty() || EndsWith(list, rule.separator) || (kind == ProgramList::UseOnlyIn && EndsWith(list, u"\n"));
  if (!ended) extended += rule.separator;
  return extended + ListedProgramName + rule.separator;
}

int GetFfdshowRevision(TRegistry& reg) {
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  if (!reg.OpenKey(FfdshowKey, false)) return 0;
  int revision = reg.GetDataType(RevisionValue) == rdInteger ? reg.ReadInteger(RevisionValue) : 0;
  reg.CloseKey();
  return revision;
}

void UpdateFfdshowRegistry(TRegistry& reg) {
  struct Step {
    const char16_t* key;
    const char16_t* format;
  };
  const Step steps[] = {{FfdshowKey, u"h264"}, {FfdshowAudioKey, u"otherAdpcm"}};
  for (const Step& step : steps) {
    if (!OpenKeyForWriting(reg, HKEY_CURRENT_USER, step.key)) continue;
    try {
      ExtendListValue(reg, step.key, ProgramList::UseOnlyIn);
      ExtendListValue(reg, step.key, ProgramList::WhiteList);
      reg.WriteInteger(step.format, 1);
    } catch (const Exception& e) {
      ReportFailure(u"the program lists in " + KeyText(HKEY_CURRENT_USER, step.key) + u" are not updated: " +
                    e.Message);
      reg.CloseKey();
      return;
    }
    reg.CloseKey();
  }
}

void PointFfdshowPath(TRegistry& reg, const UnicodeString& ffdshowFolder) {
  if (!OpenKeyForWriting(reg, HKEY_LOCAL_MACHINE, FfdshowKey)) return;
  try {
    const UnicodeString kept = reg.GetDataAsString(KeptPathValue);
    // Our own folder is no other installation's: it is never kept.
    if ((kept.IsEmpty() || kept == UnicodeString(u"0")) && reg.GetDataAsString(PathValue) != ffdshowFolder) {
      DWORD type = REG_SZ;
      std::vector<BYTE> data;
      if (!ReadRaw(reg, PathValue, type, data)) data.assign(2, 0);  // a missing path is kept as empty text
      if (RegSetValueEx(reg.CurrentKey(), KeptPathValue, 0, type, data.data(), static_cast<DWORD>(data.size())) !=
          ERROR_SUCCESS)
        throw ERegistryException(UnicodeString(u"Failed to set data for '") + KeptPathValue + u"'");
    }
    reg.WriteString(PathValue, ffdshowFolder);
  } catch (const Exception& e) {
    ReportFailure(u"ffdshow's path in " + KeyText(HKEY_LOCAL_MACHINE, FfdshowKey) + u" is not changed: " + e.Message);
  }
  reg.CloseKey();
}

}  // namespace codecsetup
