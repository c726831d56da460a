// Shared main of every test program: headless settings first, then GoogleTest.
#include <gtest/gtest.h>

#include <cstdlib>

// Defined by the browser layer; absent from programs without it.
namespace browser_test {
void EndEngine() __attribute__((weak));
}

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
  setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  if (browser_test::EndEngine) browser_test::EndEngine();
  return result;
}
