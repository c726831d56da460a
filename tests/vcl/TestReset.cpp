// Every test starts with a fresh application object, also when the tests run
// one after another in one process.
#include <gtest/gtest.h>

#include <vcl/TestHook.h>

namespace {

class ResetApplicationListener : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { vcl_test::ResetApplication(); }
};

const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ResetApplicationListener);
  return true;
}();

}  // namespace
