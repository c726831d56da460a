// Shared main of every test program: headless settings first, then GoogleTest.
#include <gtest/gtest.h>

#include <cstdlib>

// Defined by the browser layer; absent from programs without it.
namespace browser_test {
void EndEngine() __attribute__((weak));
}

#ifdef CORVALEN_LSAN_SUPPRESSIONS
// The leak check of a sanitizer build leaves out what the libraries in the
// suppressions file keep until exit; options a run sets come after these.
constexpr const char* kLeakOptions = "suppressions=" CORVALEN_LSAN_SUPPRESSIONS ":print_suppressions=0";

extern "C" const char* __lsan_default_options() { return kLeakOptions; }
#endif

int main(int argc, char** argv) {
#ifdef CORVALEN_LSAN_SUPPRESSIONS
  // The same for the programs the tests start.
  setenv("LSAN_OPTIONS", kLeakOptions, 0);
#endif
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
  setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  if (browser_test::EndEngine) browser_test::EndEngine();
  return result;
}
