// Where each print-out puts its page picture on the page: the diagnosis at
// three times its size or fitted with the scale 1.2, the training sheet at four
// times or fitted, then 90 per cent; both centred across, less 2 pixels each
// way, 201 pixels down.
#include <gtest/gtest.h>

#include <string>

#include "reports/DiagnosisPrint.h"
#include "reports/KYTSheet.h"

namespace {

struct FitCase {
  const char* name;
  TRect (*fit)(int, int, int, int);
  int w, h, pageW, pageH;
  TRect expected;
};

class PrintFit : public testing::TestWithParam<FitCase> {};

TEST_P(PrintFit, PlacesThePicture) {
  const FitCase& c = GetParam();
  const TRect r = c.fit(c.w, c.h, c.pageW, c.pageH);
  EXPECT_EQ(r.Left, c.expected.Left);
  EXPECT_EQ(r.Top, c.expected.Top);
  EXPECT_EQ(r.Right, c.expected.Right);
  EXPECT_EQ(r.Bottom, c.expected.Bottom);
}

INSTANTIATE_TEST_SUITE_P(
    Print, PrintFit,
    testing::Values(
        // Three times fits: centred, less 2 pixels each way, top 201.
        FitCase{"three_times_fits", DiagnosisPrintRect, 600, 800, 4000, 6000, TRect(1101, 201, 2899, 2599)},
        // Portrait page too small: height = page width / 1.2, width follows.
        FitCase{"portrait_fit", DiagnosisPrintRect, 1848, 1797, 4800, 6600, TRect(344, 201, 4455, 4199)},
        // Landscape page: width = page height x 1.2 and may exceed the page height.
        FitCase{"landscape_fit", DiagnosisPrintRect, 1848, 1797, 6600, 3000, TRect(1501, 201, 5099, 3699)},
        // Four times fits: 0.9 x 4 = 3.6 times (2160 x 2880), centred.
        FitCase{"kyt_four_times_fits", KytPrintRect, 600, 800, 4000, 6000, TRect(921, 201, 3079, 3079)},
        // Too tall for the page: the height fills it, the width follows (truncated), 90 per cent.
        FitCase{"kyt_height_limits", KytPrintRect, 2883, 3363, 4800, 4000, TRect(858, 201, 3942, 3799)},
        // Too wide: the width fills the page, then 90 per cent centred.
        FitCase{"kyt_width_limits", KytPrintRect, 2883, 3363, 4800, 6600, TRect(241, 201, 4559, 5238)},
        // Less than 2 pixels left across: no offset.
        FitCase{"kyt_no_room_to_centre", KytPrintRect, 10, 100, 10, 6000, TRect(1, 201, 8, 289)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
