// Kernel objects, the named mutex across processes, error mode, message boxes,
// text comparison and small system queries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <win/Install.h>
#include <win/Windows.h>

#include "WinTestUtil.h"
#include "support/TestSupport.h"

namespace {

// Adds the process id to the name, so test runs at the same time use different objects.
std::u16string UniqueName(const char* base) {
  return UnicodeString(std::string(base) + "-" + std::to_string(getpid())).str();
}

TEST(Mutex, SecondHandleSeesTheNameUntilTheFirstCloses) {
  std::u16string name = UniqueName("CorvalenTestMutex");
  HANDLE a = CreateMutex(nullptr, FALSE, name.c_str());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE b = CreateMutex(nullptr, FALSE, name.c_str());
  ASSERT_NE(b, nullptr);
  // A second create of a held name still returns a handle, but reports ERROR_ALREADY_EXISTS.
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // The program's retry: close and create again while the first one holds.
  EXPECT_TRUE(CloseHandle(b));
  b = CreateMutex(nullptr, FALSE, name.c_str());
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  CloseHandle(b);
  CloseHandle(a);
  // Once every handle is closed the name is free again, and a new create reports ERROR_SUCCESS.
  HANDLE c = CreateMutex(nullptr, FALSE, name.c_str());
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  CloseHandle(c);
}

TEST(Mutex, AnotherProcessIsRefusedWhileHeldAndFreeAfterClose) {
  std::string name = "CorvalenTestMutex-proc-" + std::to_string(getpid());
  const UnicodeString wide(name);
  HANDLE h = CreateMutex(nullptr, FALSE, wide.c_str());
  ASSERT_EQ(GetLastError(), ERROR_SUCCESS);
  {
    wintest::Child child;
    // The helper's argument "mutex <name>" makes it create the named mutex and print "exists" or
    // "created". Here the name is held by this process.
    ASSERT_TRUE(wintest::StartHelper(child, "mutex " + name));
    EXPECT_EQ(child.ReadLine(), "exists");
    EXPECT_EQ(child.Finish(), 0u);
  }
  CloseHandle(h);
  {
    wintest::Child child;
    ASSERT_TRUE(wintest::StartHelper(child, "mutex " + name));
    // The helper holds its mutex until Finish, so this process's create in between must see the
    // name as taken.
    EXPECT_EQ(child.ReadLine(), "created");
    // While the other process holds it, this one is refused.
    HANDLE again = CreateMutex(nullptr, FALSE, wide.c_str());
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(again);
    EXPECT_EQ(child.Finish(), 0u);
  }
  // After the helper has ended, its hold must be released, and the name is free here again.
  HANDLE last = CreateMutex(nullptr, FALSE, wide.c_str());
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  CloseHandle(last);
}

TEST(Mutex, NamesWithPathSeparatorsStayInsideThePrivateFolder) {
  testsupport::TempDir dir;
  // The runtime folder points at the temporary folder, so the check below can list every entry the
  // mutex produced.
  testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path());
  std::u16string name = UniqueName("../../evil/x");
  HANDLE a = CreateMutex(nullptr, FALSE, name.c_str());
  ASSERT_NE(a, nullptr);
  HANDLE b = CreateMutex(nullptr, FALSE, name.c_str());
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  const std::filesystem::path folder = std::filesystem::path(dir.path()) / "corvalen";
  // Even a name made of "../" parts may put entries only in the "corvalen" folder or directly
  // inside it, never above or beside it.
  for (auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
    EXPECT_TRUE(e.path() == folder || e.path().parent_path() == folder) << e.path();
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir.path()).parent_path() / "evil"));
  // The folder that holds the named objects is open to its owner only.
  EXPECT_EQ(std::filesystem::status(dir.path() + "/corvalen").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  CloseHandle(b);
  CloseHandle(a);
}

TEST(Mutex, WaitTakesOwnershipAcrossThreads) {
  // The mutex is created already owned, and a wait by the owner succeeds again. The owner
  // therefore must release it twice before another thread can take it.
  HANDLE m = CreateMutex(nullptr, TRUE, UniqueName("CorvalenTestOwner").c_str());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(WaitForSingleObject(m, testsupport::kPollMs), WAIT_OBJECT_0);  // recursive for the owner
  std::atomic<DWORD> first{0}, second{0};
  std::thread other([&] {
    // The first wait must time out while the main thread still owns the mutex. The second wait
    // gets it after both releases.
    first = WaitForSingleObject(m, testsupport::kQuietMs);
    second = WaitForSingleObject(m, testsupport::kEventBoundMs);
    // Releasing a null handle fails. Releasing the mutex the thread now owns gives it back before
    // the thread ends.
    EXPECT_FALSE(ReleaseMutex(nullptr));
    ReleaseMutex(m);
  });
  EXPECT_TRUE(testsupport::WaitUntil([&] { return first != 0u; }));
  EXPECT_EQ(first, WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  other.join();
  EXPECT_EQ(second, WAIT_OBJECT_0);
  // The main thread no longer owns the mutex, so its release must fail.
  EXPECT_FALSE(ReleaseMutex(m));
  CloseHandle(m);
}

TEST(Handles, EventsSignalAndResetAsAskedAndBadHandlesFail) {
  // The manual event starts unsignaled and the auto-reset event starts signaled.
  HANDLE manual = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE autoReset = CreateEvent(nullptr, FALSE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(manual, testsupport::kQuietMs), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(autoReset, testsupport::kPollMs), WAIT_OBJECT_0);
  // An auto-reset event is cleared by the one wait that took it, so the next wait times out.
  EXPECT_EQ(WaitForSingleObject(autoReset, testsupport::kQuietMs), WAIT_TIMEOUT);
  std::thread setter([&] {
    // Most likely after the wait began; either order holds.
    std::this_thread::sleep_for(std::chrono::milliseconds(testsupport::kHeadStartMs));
    SetEvent(manual);
  });
  EXPECT_EQ(WaitForSingleObject(manual, INFINITE), WAIT_OBJECT_0);
  // A manual event stays signaled through any number of waits until ResetEvent.
  EXPECT_EQ(WaitForSingleObject(manual, testsupport::kPollMs), WAIT_OBJECT_0);
  setter.join();
  ResetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, testsupport::kPollMs), WAIT_TIMEOUT);
  EXPECT_TRUE(CloseHandle(manual));
  EXPECT_FALSE(CloseHandle(manual));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // A closed handle fails every later use: CloseHandle reports ERROR_INVALID_HANDLE and a wait
  // gives WAIT_FAILED.
  EXPECT_EQ(WaitForSingleObject(manual, testsupport::kPollMs), WAIT_FAILED);
  CloseHandle(autoReset);
}

TEST(Handles, ErrorModeAndLastErrorBelongToTheThread) {
  UINT before = SetErrorMode(SEM_FAILCRITICALERRORS);
  SetLastError(ERROR_ACCESS_DENIED);
  std::thread([] {
    // A new thread starts with error mode 0 and last error ERROR_SUCCESS, whatever the main thread
    // has set.
    EXPECT_EQ(SetErrorMode(0), 0u);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  }).join();
  // SetErrorMode returns the previous mode, and the main thread's values are as it left them.
  EXPECT_EQ(SetErrorMode(before), SEM_FAILCRITICALERRORS);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(Handles, MessageBoxGoesToTheInstalledHandler) {
  UnicodeString text, caption;
  UINT flags = 0;
  auto old = SetMessageBoxHandler([&](HWND, const UnicodeString& t, const UnicodeString& c, UINT f) {
    text = t;
    caption = c;
    flags = f;
    return IDNO;
  });
  EXPECT_EQ(MessageBox(nullptr, u"ビューワは既に起動しています。", u"Error", MB_YESNO | MB_ICONERROR), IDNO);
  EXPECT_EQ(text, UnicodeString(u"ビューワは既に起動しています。"));
  EXPECT_EQ(caption, UnicodeString(u"Error"));
  EXPECT_EQ(flags, MB_YESNO | MB_ICONERROR);
  // A null caption reaches the handler as "Error".
  EXPECT_EQ(MessageBox(nullptr, u"エラー", nullptr, MB_OK), IDNO);
  EXPECT_EQ(text, UnicodeString(u"エラー"));
  EXPECT_EQ(caption, UnicodeString(u"Error"));
  SetMessageBoxHandler(old);
  // With no handler installed, the box is written to standard error with its caption and text. For
  // MB_OKCANCEL the answer is IDOK.
  SetMessageBoxHandler({});
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBox(nullptr, u"text", u"caption", MB_OKCANCEL), IDOK);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("caption"), std::string::npos);
  EXPECT_NE(err.find("text"), std::string::npos);
}

TEST(Handles, DebugOutputOnlyWhenAskedFor) {
  {
    // An empty value in the setting counts as off, so nothing is written.
    testsupport::ScopedEnv off("CORVALEN_DEBUG_OUTPUT", "");
    testing::internal::CaptureStderr();
    OutputDebugStringA("hidden line");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
  testsupport::ScopedEnv on("CORVALEN_DEBUG_OUTPUT", "1");
  testing::internal::CaptureStderr();
  OutputDebugStringA("shown line");
  // Each line that is written gets a line end added.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "shown line\n");
  // The text is in the system code page; it reaches standard error as UTF-8.
  testing::internal::CaptureStderr();
  // A text that already ends with a line end gets no second one.
  OutputDebugStringA(AnsiString(UnicodeString(u"再生開始\n")).c_str());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), UnicodeString(u"再生開始\n").Utf8());
}

TEST(SysInfo, CompareStringMatchesWholeNamesWithCaseRules) {
  struct Case {
    const char16_t* a;
    int lenA;
    const char16_t* b;
    int lenB;
    DWORD flags;
    int expected;
  };
  // A length of -1 means up to the terminating zero, and a length of 3 on "abcdef" compares only
  // "abc". Case ranks below the letter: "a" comes before "B", while "Video" comes after "video".
  // NORM_IGNORECASE also folds full-width letters. With an explicit length of 4, "In\0x" counts
  // its zero and "x", so it is longer than "In".
  const Case cases[] = {
      {u"ffdshow Video Decoder", -1, u"ffdshow Video Decoder", -1, 0, CSTR_EQUAL},
      {u"ffdshow Video Decoder", -1, u"ffdshow video decoder", -1, 0, CSTR_GREATER_THAN},
      {u"ffdshow Video Decoder", -1, u"ffdshow video decoder", -1, NORM_IGNORECASE, CSTR_EQUAL},
      {u"ffdshow Video Decoder", -1, u"ffdshow Video Decoder ", -1, 0, CSTR_LESS_THAN},
      {u"abcdef", 3, u"abc", -1, 0, CSTR_EQUAL},
      {u"a", -1, u"B", -1, 0, CSTR_LESS_THAN},
      {u"b", -1, u"A", -1, 0, CSTR_GREATER_THAN},
      {u"", -1, u"", 0, 0, CSTR_EQUAL},
      {u"", -1, u"a", -1, 0, CSTR_LESS_THAN},
      {u"ＡＢＣ", -1, u"ａｂｃ", -1, NORM_IGNORECASE, CSTR_EQUAL},
      {u"In", -1, u"In\0x", 4, 0, CSTR_LESS_THAN},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CompareString(LOCALE_USER_DEFAULT, c.flags, c.a, c.lenA, c.b, c.lenB), c.expected)
        << UnicodeString(c.a) << " / " << UnicodeString(c.b);
  // A null string with a positive length, a length below -1, and a flag outside the accepted set
  // each make the call return 0 and set the last error.
  EXPECT_EQ(CompareString(LOCALE_USER_DEFAULT, 0, nullptr, 3, u"a", -1), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(CompareString(LOCALE_USER_DEFAULT, 0, u"a", -2, u"a", -1), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(CompareString(LOCALE_USER_DEFAULT, 0x100, u"a", -1, u"a", -1), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
}

// Administrator rights are expected exactly when the effective user id is 0.
TEST(SysInfo, AdministratorIsTheEffectiveRoot) { EXPECT_EQ(IsUserAnAdmin() != FALSE, geteuid() == 0); }

TEST(SysInfo, TempPathEndsWithASeparatorAndReportsTheSizeNeeded) {
  char16_t buf[256];
  {
    testsupport::ScopedEnv tmp("TMPDIR", "/var/tmp/x");
    // On success the count leaves out the zero: "/var/tmp/x/" is 11. When the buffer is too small,
    // the count is the size needed with the zero: 12.
    EXPECT_EQ(GetTempPath(256, buf), 11u);
    EXPECT_EQ(UnicodeString(buf), UnicodeString(u"/var/tmp/x/"));
    EXPECT_EQ(GetTempPath(5, buf), 12u);
  }
  testsupport::ScopedEnv tmp("TMPDIR", "");
  // An empty TMPDIR falls back to "/tmp/".
  EXPECT_EQ(GetTempPath(256, buf), 5u);
  EXPECT_EQ(UnicodeString(buf), UnicodeString(u"/tmp/"));
}

TEST(SysInfo, SystemDirectoryIsTheInstallationsFilterFolder) {
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir.file("install.ini"), "[INSTALL]\r\nDataDir=/opt/corv/var\r\n");
  testsupport::ScopedEnv install("CORVALEN_INSTALL", dir.file("install.ini"));
  char16_t buf[256];
  // With only DataDir set, the result is DataDir plus "/system": "/opt/corv/var/system" is 20
  // characters. Line ends written as "\r\n" are accepted.
  ASSERT_EQ(GetSystemDirectory(buf, 256), 20u);
  EXPECT_EQ(UnicodeString(buf), UnicodeString(u"/opt/corv/var/system"));
  testsupport::WriteFileBytes(dir.file("install.ini"), "[INSTALL]\nFilterDir=filters/\n");
  GetSystemDirectory(buf, 256);
  // A relative FilterDir is resolved against the settings file's folder, and its "/" at the end is
  // dropped.
  EXPECT_EQ(UnicodeString(buf), UnicodeString(dir.path() + "/filters"));
}

TEST(SysInfo, ComputerAndUserNames) {
  char16_t buf[256];
  DWORD size = 256;
  ASSERT_TRUE(GetUserName(buf, &size));
  // GetUserName counts the terminating zero in the size, while GetComputerName below does not.
  EXPECT_EQ(size, static_cast<DWORD>(UnicodeString(buf).Length() + 1));
  DWORD small = 1;
  EXPECT_FALSE(GetUserName(buf, &small));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // A buffer that is too small fails with ERROR_INSUFFICIENT_BUFFER and sets the size to the one
  // needed.
  EXPECT_EQ(small, size);
  size = 256;
  ASSERT_TRUE(GetComputerName(buf, &size));
  EXPECT_EQ(size, static_cast<DWORD>(UnicodeString(buf).Length()));
}

// The machine-id a file holds: one line of 32 hexadecimal digits, given in
// lower case; anything else is none.
TEST(SysInfo, AMachineIdIsOneLineOf32HexadecimalDigits) {
  testsupport::TempDir dir;
  const std::string id = "0123456789abcdef0123456789abcdef";
  const struct {
    const char* name;
    std::string content;  // "<none>": no file
    std::string expected;
  } rows[] = {
      {"with its line end", id + "\n", id},
      {"without a line end", id, id},
      {"upper case", "0123456789ABCDEF0123456789ABCDEF\n", id},
      {"no file", "<none>", ""},
      {"empty", "", ""},
      {"uninitialized", "uninitialized\n", ""},
      {"all zero", std::string(32, '0') + "\n", ""},
      {"one digit short", id.substr(1) + "\n", ""},
      {"one digit more", id + "0\n", ""},
      {"not hexadecimal", id.substr(1) + "g\n", ""},
      {"a second line", id + "\n" + id + "\n", ""},
      {"blanks around", " " + id + "\n", ""},
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets a file of its own. The "no file" row creates none, so that name does not
    // exist.
    const std::string file = dir.file("machine-id" + std::to_string(n++));
    if (row.content != "<none>") testsupport::WriteFileBytes(file, row.content);
    EXPECT_EQ(MachineIdIn(file.c_str()), row.expected);
  }
}

// A host name as the system's gethostname gives it: the bytes that fit with
// their zero, ENAMETOOLONG for a name that does not fit whole.
struct FakeHost {
  // The name that is handed out, written up to the buffer length.
  std::string name;
  int error = 0;         // the call fails with it
  bool unended = false;  // fills the buffer without a zero and succeeds
};
// Set by each row before the call; FakeGetHostName reads it.
FakeHost fakeHost;

int FakeGetHostName(char* buffer, size_t length) {
  if (fakeHost.error) {
    errno = fakeHost.error;
    return -1;
  }
  if (fakeHost.unended) {
    // Fills the whole buffer with no zero and reports success, which the reader must still refuse.
    std::memset(buffer, 'x', length);
    return 0;
  }
  const size_t need = fakeHost.name.size() + 1;
  // Copies as much of the name and its zero as fits. When it does not fit, the buffer keeps a
  // cut-off name before the call fails.
  std::memcpy(buffer, fakeHost.name.c_str(), std::min(length, need));
  if (need > length) {
    errno = ENAMETOOLONG;
    return -1;
  }
  return 0;
}

// The host name is read whole up to the longest the system allows (64 bytes);
// one it cannot give whole is none, never a part of it.
TEST(SysInfo, TheHostNameIsReadWhole) {
  // longest+"b" has HOST_NAME_MAX characters, so it fits with its zero in HOST_NAME_MAX+1 bytes.
  // One more character does not fit.
  const std::string longest(HOST_NAME_MAX - 1, 'a');
  const struct {
    const char* name;
    FakeHost host;
    std::optional<std::string> expected;
    int error;  // errno when none
  } rows[] = {
      {"a short name", {"pc1"}, "pc1", 0},
      {"the longest name", {longest + "b"}, longest + "b", 0},
      {"one byte over the longest", {longest + "bc"}, std::nullopt, ENAMETOOLONG},
      {"an empty name", {""}, "", 0},
      {"a failing call", {"pc1", EFAULT}, std::nullopt, EFAULT},
      {"a name cut short without its zero", {"", 0, true}, std::nullopt, ENAMETOOLONG},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fakeHost = row.host;
    // errno is cleared, so a failing row can check that the error came from this call.
    errno = 0;
    const std::optional<std::string> host = HostNameFrom(FakeGetHostName);
    EXPECT_EQ(host, row.expected);
    if (!row.expected) {
      EXPECT_EQ(errno, row.error);
    }
  }
}

TEST(SysInfo, TickCountMovesWithSleep) {
  ULONGLONG a = GetTickCount64();
  Sleep(30);
  // The lower bound of 25 ms leaves room for a coarse timer after a 30 ms sleep.
  EXPECT_GE(GetTickCount64() - a, 25u);
}

}  // namespace
