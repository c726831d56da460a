// The registry store, its functions and TRegistry.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include <rtl/Classes.h>
#include <win/Registry.h>
#include <win/Windows.h>

#include "WinTestUtil.h"
#include "support/TestSupport.h"

namespace {

class Registry : public testing::Test {
 protected:
  testsupport::TempDir dir_;
  // Members are built in declaration order, so dir_ exists before env_ points the store's
  // directory variable at it. Each test therefore starts with an empty store.
  testsupport::ScopedEnv env_{"CORVALEN_REGISTRY_DIR", dir_.path()};
};

// Runs f and returns the ERegistryException message as UTF-8, or "(no exception)" if f returns
// normally. Other exception types pass through.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ERegistryException& e) {
    return e.Message.Utf8();
  }
  return "(no exception)";
}

TEST_F(Registry, TypedValuesReadBackAndWrongTypesRaise) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Corvalen", true));
  reg.WriteInteger("restart_cnt", 3);
  reg.WriteInteger("negative", -1);
  reg.WriteString("pth", "/opt/corvalen/ffdshow");
  reg.WriteString("lang", u"ＭＳ Ｐゴシック");
  // An expand string is stored as written, not expanded: it reads back as "$HOME/x" with type
  // rdExpandString.
  reg.WriteExpandString("expand", "$HOME/x");
  reg.WriteBool("flag", true);
  const unsigned char bytes[] = {0x0A, 0x0B, 0x00, 0xFF};
  reg.WriteBinaryData("blob", bytes, 4);

  EXPECT_EQ(reg.ReadInteger("restart_cnt"), 3);
  EXPECT_EQ(reg.ReadInteger("negative"), -1);
  EXPECT_EQ(reg.ReadString("pth"), UnicodeString("/opt/corvalen/ffdshow"));
  EXPECT_EQ(reg.ReadString("lang"), UnicodeString(u"ＭＳ Ｐゴシック"));
  EXPECT_EQ(reg.ReadString("expand"), UnicodeString("$HOME/x"));
  EXPECT_TRUE(reg.ReadBool("flag"));
  unsigned char back[8] = {};
  // ReadBinaryData returns the number of bytes copied, 4, even though the buffer holds 8.
  EXPECT_EQ(reg.ReadBinaryData("blob", back, sizeof back), 4);
  EXPECT_EQ(std::memcmp(back, bytes, 4), 0);

  EXPECT_EQ(reg.GetDataType("restart_cnt"), rdInteger);
  EXPECT_EQ(reg.GetDataType("pth"), rdString);
  EXPECT_EQ(reg.GetDataType("expand"), rdExpandString);
  EXPECT_EQ(reg.GetDataType("blob"), rdBinary);
  EXPECT_EQ(reg.GetDataType("missing"), rdUnknown);
  // An integer takes 4 bytes. A string is UTF-16 with a terminator, so the 21-character path takes
  // 2*(21+1) = 44 bytes. A missing value gives -1.
  EXPECT_EQ(reg.GetDataSize("restart_cnt"), 4);
  EXPECT_EQ(reg.GetDataSize("pth"), 2 * (21 + 1));
  EXPECT_EQ(reg.GetDataSize("missing"), -1);

  // Any value as text: the viewer reads its restart counter this way.
  EXPECT_EQ(reg.GetDataAsString("restart_cnt"), UnicodeString("3"));
  EXPECT_EQ(reg.GetDataAsString("negative"), UnicodeString("-1"));
  EXPECT_EQ(reg.GetDataAsString("pth"), UnicodeString("/opt/corvalen/ffdshow"));
  EXPECT_EQ(reg.GetDataAsString("blob"), UnicodeString("0A0B00FF"));
  EXPECT_EQ(reg.GetDataAsString("missing"), UnicodeString());
  EXPECT_EQ(reg.ReadString("missing"), UnicodeString());
  EXPECT_EQ(reg.ReadBinaryData("missing", back, sizeof back), 0);

  // Reading with the wrong type raises "Invalid data type". A binary value too big for the buffer
  // (4 bytes into 2) raises the same message, while a missing integer raises "Failed to get data".
  EXPECT_EQ(ErrorOf([&] { reg.ReadInteger("pth"); }), "Invalid data type for 'pth'");
  EXPECT_EQ(ErrorOf([&] { reg.ReadString("restart_cnt"); }), "Invalid data type for 'restart_cnt'");
  EXPECT_EQ(ErrorOf([&] { reg.ReadInteger("missing"); }), "Failed to get data for 'missing'");
  EXPECT_EQ(ErrorOf([&] { reg.ReadBinaryData("blob", back, 2); }), "Invalid data type for 'blob'");
  EXPECT_EQ(ErrorOf([&] { reg.ReadBinaryData("pth", back, sizeof back); }), "Invalid data type for 'pth'");
}

TEST_F(Registry, FailedWriteRaises) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Corvalen", true));
  // Reopening the key read-only makes writes raise "Failed to set data", and nothing is stored.
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Corvalen"));
  EXPECT_EQ(ErrorOf([&] { reg.WriteInteger("restart_cnt", 1); }), "Failed to set data for 'restart_cnt'");
  EXPECT_FALSE(reg.ValueExists("restart_cnt"));
}

TEST_F(Registry, NamesAreCaseInsensitiveAndKeepTheirFirstSpelling) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\GNU\\ffdshow", true));
  reg.WriteString("useonlyin", "a");
  reg.CloseKey();
  // The key and value names are matched without regard to case. Writing "UseOnlyIn" updates the
  // existing value, and the listing keeps the first spelling, "useonlyin", just as the key listing
  // keeps "GNU".
  ASSERT_TRUE(reg.OpenKey("\\Software\\gnu\\FFDSHOW", true));
  EXPECT_EQ(reg.ReadString("USEONLYIN"), UnicodeString("a"));
  reg.WriteString("UseOnlyIn", "b");
  TStringList names;
  reg.GetValueNames(&names);
  ASSERT_EQ(names.Count(), 1);
  EXPECT_EQ(names[0], UnicodeString("useonlyin"));
  EXPECT_EQ(reg.ReadString("useonlyin"), UnicodeString("b"));
  ASSERT_TRUE(reg.OpenKey("\\software", false));
  reg.GetKeyNames(&names);
  ASSERT_EQ(names.Count(), 1);
  EXPECT_EQ(names[0], UnicodeString("GNU"));
  // A path without a leading backslash is resolved from the key now open.
  EXPECT_TRUE(reg.KeyExists("gnu\\FfDsHoW"));
  EXPECT_FALSE(reg.KeyExists("gnu\\ffdshow_audio"));
}

TEST_F(Registry, OpenKeyFollowsRootAndRelativePaths) {
  TRegistry reg;
  // A new TRegistry starts at HKEY_CURRENT_USER with no key open, and a failed OpenKey leaves it
  // that way.
  EXPECT_EQ(reg.RootKey(), HKEY_CURRENT_USER);
  EXPECT_FALSE(reg.OpenKey("\\Software\\Missing", false));
  EXPECT_EQ(reg.CurrentKey(), nullptr);
  ASSERT_TRUE(reg.OpenKey("\\Software", true));
  EXPECT_EQ(reg.CurrentPath(), UnicodeString("Software"));
  // A path without a leading backslash is appended to the current path. One with a leading
  // backslash starts again from the root, and CurrentPath is shown without the leading backslash.
  ASSERT_TRUE(reg.OpenKey("GNU\\ffdshow", true));
  EXPECT_EQ(reg.CurrentPath(), UnicodeString("Software\\GNU\\ffdshow"));
  ASSERT_TRUE(reg.OpenKey("\\Software\\Corvalen", true));
  EXPECT_EQ(reg.CurrentPath(), UnicodeString("Software\\Corvalen"));
  reg.WriteInteger("restart_cnt", 1);
  // Changing the root closes the current key. Each root is a separate store, so the key written
  // under HKEY_CURRENT_USER is not found here.
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_EQ(reg.CurrentKey(), nullptr);
  EXPECT_FALSE(reg.OpenKey("\\Software\\Corvalen", false));  // the hives are separate
  reg.SetRootKey(HKEY_CURRENT_USER);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Corvalen", false));
  EXPECT_TRUE(reg.ValueExists("restart_cnt"));
  // DeleteValue returns true once, and false when the value is already gone.
  EXPECT_TRUE(reg.DeleteValue("restart_cnt"));
  EXPECT_FALSE(reg.DeleteValue("restart_cnt"));
}

TEST_F(Registry, DeleteKeyIsRecursiveWhileRegDeleteKeyRefusesSubkeys) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\GNU\\ffdshow\\default", true));
  reg.WriteInteger("resizeMethod", 9);
  ASSERT_TRUE(reg.OpenKey("\\Software\\GNU\\ffdshow_audio", true));
  reg.CloseKey();

  // RegDeleteKey refuses a key that still has subkeys, with ERROR_ACCESS_DENIED. It deletes a leaf
  // whatever the case of its name, and gives ERROR_FILE_NOT_FOUND once the key is gone.
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, u"Software\\GNU\\ffdshow"), static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(reg.KeyExists("\\Software\\GNU\\ffdshow\\default"));
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, u"Software\\GNU\\ffdshow\\DEFAULT"), static_cast<LSTATUS>(ERROR_SUCCESS));
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, u"Software\\GNU\\ffdshow"), static_cast<LSTATUS>(ERROR_SUCCESS));
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, u"Software\\GNU\\ffdshow"), static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));

  ASSERT_TRUE(reg.OpenKey("\\Software\\GNU\\ffdshow\\default", true));
  reg.WriteInteger("resizeMethod", 9);
  reg.CloseKey();
  // TRegistry::DeleteKey removes the whole subtree and returns false if the key is missing; the
  // parent key stays.
  EXPECT_TRUE(reg.DeleteKey("\\Software\\GNU"));
  EXPECT_FALSE(reg.KeyExists("\\Software\\GNU"));
  EXPECT_FALSE(reg.DeleteKey("\\Software\\GNU"));
  EXPECT_TRUE(reg.KeyExists("\\Software"));

  // A value of a deleted key is gone with it, even when the key comes back.
  ASSERT_TRUE(reg.OpenKey("\\Software\\GNU\\ffdshow\\default", true));
  EXPECT_FALSE(reg.ValueExists("resizeMethod"));
}

TEST_F(Registry, DeleteTreeWithoutSubkeyEmptiesTheKey) {
  HKEY k;
  // RegDeleteTree with a null subkey removes every subkey and value under k but keeps k itself
  // open. The counts start at 9, so zeros prove they were written.
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"A\\B\\C", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), 0);
  DWORD v = 5;
  RegCloseKey(k);
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"A", 0, KEY_ALL_ACCESS, &k), 0);
  ASSERT_EQ(RegSetValueEx(k, u"x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), 0);
  EXPECT_EQ(RegDeleteTree(k, nullptr), 0);
  DWORD subKeys = 9, values = 9;
  ASSERT_EQ(RegQueryInfoKey(k, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr,
                            nullptr, nullptr),
            0);
  EXPECT_EQ(subKeys, 0u);
  EXPECT_EQ(values, 0u);
  RegCloseKey(k);
}

TEST_F(Registry, FunctionsReportSizesOrderAndEnds) {
  HKEY k;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"Software\\Test", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                           nullptr, &k, &disposition),
            0);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  const char16_t text[] = u"hello";
  // sizeof text is 12 bytes: five UTF-16 units plus the terminator.
  ASSERT_EQ(RegSetValueEx(k, u"zeta", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), 0);
  uint64_t q = 0x1122334455667788ull;
  ASSERT_EQ(RegSetValueEx(k, u"alpha", 0, REG_QWORD, reinterpret_cast<const BYTE*>(&q), 8), 0);
  // A null name sets the default value, which is listed under the empty name.
  ASSERT_EQ(RegSetValueEx(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(u""), 2), 0);
  for (const char16_t* sub : {u"b", u"A", u"c"}) {
    HKEY s;
    ASSERT_EQ(RegCreateKeyEx(k, sub, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &s, nullptr), 0);
    RegCloseKey(s);
  }

  DWORD type = 0, size = 0;
  // Value names are matched without regard to case. A null data pointer asks only for the type and
  // size.
  EXPECT_EQ(RegQueryValueEx(k, u"ZETA", nullptr, &type, nullptr, &size), 0);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, sizeof text);
  BYTE small[4];
  size = sizeof small;
  // When the buffer is too small, the call returns ERROR_MORE_DATA and sets size to the 12 bytes
  // needed.
  EXPECT_EQ(RegQueryValueEx(k, u"zeta", nullptr, &type, small, &size), static_cast<LSTATUS>(ERROR_MORE_DATA));
  EXPECT_EQ(size, sizeof text);
  EXPECT_EQ(RegQueryValueEx(k, u"nothing", nullptr, &type, nullptr, &size), static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));

  // Subkeys by name regardless of case, values in the order first written.
  std::vector<std::u16string> keys, values;
  char16_t name[64];
  for (DWORD i = 0;; ++i) {
    // len goes in as the buffer size in characters and comes out as the name's length without the
    // terminator. Enumeration ends with ERROR_NO_MORE_ITEMS.
    DWORD len = 64;
    LSTATUS r = RegEnumKeyEx(k, i, name, &len, nullptr, nullptr, nullptr, nullptr);
    if (r == static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS)) break;
    ASSERT_EQ(r, 0);
    keys.emplace_back(name, len);
  }
  for (DWORD i = 0;; ++i) {
    DWORD len = 64;
    LSTATUS r = RegEnumValue(k, i, name, &len, nullptr, nullptr, nullptr, nullptr);
    if (r == static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS)) break;
    ASSERT_EQ(r, 0);
    values.emplace_back(name, len);
  }
  // Subkeys come out sorted without regard to case (A, b, c) even though they were created as b,
  // A, c. Values come out in the order first written.
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"A", u"b", u"c"}));
  EXPECT_EQ(values, (std::vector<std::u16string>{u"zeta", u"alpha", u""}));
  // A buffer of 2 is too small for "zeta" at index 0.
  DWORD len = 2;
  EXPECT_EQ(RegEnumValue(k, 0, name, &len, nullptr, nullptr, nullptr, nullptr), static_cast<LSTATUS>(ERROR_MORE_DATA));

  DWORD subKeys, nValues, maxKey, maxName, maxData;
  FILETIME ft;
  ASSERT_EQ(RegQueryInfoKey(k, nullptr, nullptr, nullptr, &subKeys, &maxKey, nullptr, &nValues, &maxName, &maxData,
                            nullptr, &ft),
            0);
  // The longest subkey name is 1 character and the longest value name is "alpha" at 5. The largest
  // data is the 12 bytes of "hello", and the last-write time is set.
  EXPECT_EQ(subKeys, 3u);
  EXPECT_EQ(maxKey, 1u);
  EXPECT_EQ(nValues, 3u);
  EXPECT_EQ(maxName, 5u);
  EXPECT_EQ(maxData, 12u);
  EXPECT_GT(ft.dwHighDateTime, 0u);

  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Test", false));
  // The QWORD 0x1122334455667788 is written in unsigned decimal.
  EXPECT_EQ(reg.GetDataAsString("alpha"), UnicodeString("1234605616436508552"));
  EXPECT_TRUE(reg.HasSubKeys());

  // A handle whose key was deleted under it.
  ASSERT_EQ(RegDeleteTree(HKEY_CURRENT_USER, u"Software\\Test"), 0);
  EXPECT_EQ(RegQueryValueEx(k, u"zeta", nullptr, &type, nullptr, &size), static_cast<LSTATUS>(ERROR_KEY_DELETED));
  EXPECT_EQ(RegCloseKey(k), 0);
  EXPECT_EQ(RegCloseKey(k), static_cast<LSTATUS>(ERROR_INVALID_HANDLE));
  // The raw functions refuse a leading backslash or an empty path segment with ERROR_BAD_PATHNAME,
  // unlike TRegistry, which treats a leading backslash as the root.
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"\\Software", 0, KEY_READ, &k), static_cast<LSTATUS>(ERROR_BAD_PATHNAME));
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\\\x", 0, KEY_READ, &k),
            static_cast<LSTATUS>(ERROR_BAD_PATHNAME));
}

TEST_F(Registry, ClassesRootIsTheMachinesSoftwareClasses) {
  HKEY k;
  // HKEY_CLASSES_ROOT writes into SOFTWARE\Classes of the machine hive. The key reads back through
  // that path even though the name's letters differ in case.
  ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, u"CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance", 0, nullptr, 0,
                           KEY_ALL_ACCESS, nullptr, &k, nullptr),
            0);
  const char16_t name[] = u"ffdshow Video Decoder";
  ASSERT_EQ(RegSetValueEx(k, u"FriendlyName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name), sizeof name), 0);
  RegCloseKey(k);
  TRegistry reg(KEY_READ);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Classes\\CLSID\\{083863f1-70de-11d0-bd40-00a0c911ce86}\\Instance", false));
  EXPECT_EQ(reg.ReadString("FriendlyName"), UnicodeString(name));
  reg.SetRootKey(HKEY_CLASSES_ROOT);
  TStringList names;
  // Listed from the classes root, only CLSID appears. The user hive has no SOFTWARE\Classes, and
  // each hive has its own file in the store directory.
  reg.GetKeyNames(&names);
  ASSERT_EQ(names.Count(), 1);
  EXPECT_EQ(names[0], UnicodeString("CLSID"));
  reg.SetRootKey(HKEY_CURRENT_USER);
  EXPECT_FALSE(reg.KeyExists("\\SOFTWARE\\Classes"));
  EXPECT_TRUE(testsupport::ReadFileBytes(dir_.file("hklm.db")).size() > 0);
  EXPECT_TRUE(testsupport::ReadFileBytes(dir_.file("hkcu.db")).size() > 0);
}

TEST_F(Registry, SeveralProcessesAndThreadsWriteOneHive) {
  wintest::Child a, b;
  // Two helper processes, a thread and the main thread each write 150 values into a key of their
  // own in the same user hive. Every key must end up with all 150 values and v149 = 149, so no
  // concurrent write may be lost.
  ASSERT_TRUE(wintest::StartHelper(a, "regwrite \\Software\\ProcA 150"));
  ASSERT_TRUE(wintest::StartHelper(b, "regwrite \\Software\\ProcB 150"));
  std::thread t([] {
    for (int i = 0; i < 150; ++i) {
      TRegistry reg;
      ASSERT_TRUE(reg.OpenKey("\\Software\\Thread", true));
      reg.WriteInteger(UnicodeString("v" + std::to_string(i)), i);
    }
  });
  for (int i = 0; i < 150; ++i) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Main", true));
    reg.WriteInteger(UnicodeString("v" + std::to_string(i)), i);
  }
  t.join();
  EXPECT_EQ(a.Finish(), 0u);
  EXPECT_EQ(b.Finish(), 0u);
  for (const char* key : {"\\Software\\ProcA", "\\Software\\ProcB", "\\Software\\Thread", "\\Software\\Main"}) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key, false)) << key;
    TStringList names;
    reg.GetValueNames(&names);
    EXPECT_EQ(names.Count(), 150) << key;
    EXPECT_EQ(reg.ReadInteger("v149"), 149) << key;
  }
}

TEST(RegistryLocation, UserHiveUnderTheConfigFolder) {
  testsupport::TempDir dir;
  // With the directory variable empty, the user hive is stored in the program's own subfolder of
  // XDG_CONFIG_HOME.
  testsupport::ScopedEnv noDir("CORVALEN_REGISTRY_DIR", "");
  testsupport::ScopedEnv config("XDG_CONFIG_HOME", dir.path());
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Corvalen", true));
  reg.WriteInteger("restart_cnt", 0);
  EXPECT_FALSE(testsupport::ReadFileBytes(dir.file("corvalen/hkcu.db")).empty());
}

}  // namespace
