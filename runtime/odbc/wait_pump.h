// Keeps the caller responsive while a blocking call runs: the call goes to a worker thread
// and the calling thread runs a hook (the window's repaint) at a steady pace until the
// call has returned. To the caller it is still one synchronous call.
#pragma once

#include <chrono>
#include <functional>

namespace rt::odbc {

// Runs `work` and returns when it has finished. With an `on_wait` hook, `work` runs on a
// worker thread while the calling thread calls `on_wait` about every `period`; without one,
// `work` runs on the calling thread. An exception from `work` or `on_wait` reaches the
// caller only after `work` has finished.
void run_with_wait_hook(const std::function<void()>& work, const std::function<void()>& on_wait,
                        std::chrono::milliseconds period = std::chrono::milliseconds(30));

// The same for a call that must not keep the caller longer than `deadline`: `work` always
// runs on its own thread, and when the deadline passes first the caller stops waiting and
// gets false, while `work` carries on and finishes alone. So `work` owns all it touches
// (capture shared state by value). True when `work` finished in time; its exception, if
// any, is rethrown then.
bool run_with_deadline(std::function<void()> work, const std::function<void()>& on_wait,
                       std::chrono::milliseconds deadline,
                       std::chrono::milliseconds period = std::chrono::milliseconds(30));

}  // namespace rt::odbc
