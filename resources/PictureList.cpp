/*
 * Builds the picture names once, on first call, in a fixed order: BTN_A_n and BTN_B_n pairs for n
 * 1 to 12, then GF_BTN_A_n and GF_BTN_B_n pairs for 1 to 6, then JPG_BASE0 to JPG_BASE2, 39 names
 * in all.
 */
#include "PictureList.h"

namespace pictures {

const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (int n = 1; n <= 12; ++n) {
      v.push_back("BTN_A_" + std::to_string(n));
      v.push_back("BTN_B_" + std::to_string(n));
    }
    for (int n = 1; n <= 6; ++n) {
      v.push_back("GF_BTN_A_" + std::to_string(n));
      v.push_back("GF_BTN_B_" + std::to_string(n));
    }
    for (int n = 0; n <= 2; ++n) v.push_back("JPG_BASE" + std::to_string(n));
    return v;
  }();
  return names;
}

}  // namespace pictures
