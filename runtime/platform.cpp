#include "runtime/platform.h"

#include <thread>

namespace rt {

void Platform::pause(std::chrono::milliseconds duration, const std::function<void()>& waiting) {
  constexpr std::chrono::milliseconds kSlice(50);
  const auto until = std::chrono::steady_clock::now() + duration;
  for (auto now = std::chrono::steady_clock::now(); now < until;
       now = std::chrono::steady_clock::now()) {
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kSlice, until - now));
    if (waiting) waiting();
  }
}

}  // namespace rt
