#include "standin/engine/random_bits.h"

#include <mutex>
#include <random>

namespace standin::internal {

std::uint64_t random_bits() {
  static std::mutex mutex;
  static std::mt19937_64 generator{std::random_device{}()};
  std::lock_guard lock(mutex);
  return generator();
}

}  // namespace standin::internal
