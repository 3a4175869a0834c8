#include "runtime/random.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>

namespace rt {
namespace {

std::mutex& generator_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Entropy from the system where it has some, mixed with the clock so that two seedings in
// the same second still differ even without it.
std::seed_seq::result_type fresh_seed() {
  auto now = static_cast<std::uint64_t>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count());
  std::seed_seq::result_type entropy = 0;
  try {
    std::random_device device;
    entropy = device();
  } catch (const std::exception&) {
    // no entropy source: the clock alone
  }
  std::seed_seq mixed{entropy, static_cast<std::uint32_t>(now),
                      static_cast<std::uint32_t>(now >> 32)};
  std::seed_seq::result_type seed = 0;
  mixed.generate(&seed, &seed + 1);
  return seed;
}

std::mt19937& generator() {
  static std::mt19937 engine(fresh_seed());
  return engine;
}

}  // namespace

void seed_random(unsigned seed) {
  std::lock_guard lock(generator_mutex());
  generator().seed(seed == 0 ? fresh_seed() : seed);
}

int random_int(int n) {
  if (n < 1) return 1;
  std::lock_guard lock(generator_mutex());
  return std::uniform_int_distribution<int>(1, n)(generator());
}

}  // namespace rt
