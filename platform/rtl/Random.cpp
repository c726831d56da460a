// The runtime's pseudo-random generator.
#include "System.h"

#include <mutex>
#include <random>

int Random(int range) {
  // A zero or negative range returns 0 without a draw.
  if (range <= 0) return 0;
  static std::mutex lock;
  static std::mt19937 generator{std::random_device{}()};
  std::lock_guard<std::mutex> hold(lock);
  // The lock serializes the shared generator; range 6 yields 0 through 5.
  return std::uniform_int_distribution<int>(0, range - 1)(generator);
}
