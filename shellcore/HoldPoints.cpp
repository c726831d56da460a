/*
 * Keeps one hook in a function-local static; Pass calls it only when one is set.
 */
#include "shellcore/HoldPoints.h"

#include <utility>

namespace holdpoints {
namespace {

std::function<void(HoldPoint)>& Hook() {
  static std::function<void(HoldPoint)> hook;
  return hook;
}

}  // namespace

void SetHoldHook(std::function<void(HoldPoint)> hook) { Hook() = std::move(hook); }

void Pass(HoldPoint point) {
  if (Hook()) Hook()(point);
}

}  // namespace holdpoints
