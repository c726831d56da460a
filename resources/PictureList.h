// The names of the pictures embedded by the `pictures` library. Each is the
// Qt resource ":/pictures/<name>.jpg".
#pragma once

#include <string>
#include <vector>

namespace pictures {

// Every embedded picture's name, e.g. "BTN_A_1", "JPG_BASE0", "GF_BTN_B_6".
const std::vector<std::string>& Names();

}  // namespace pictures
