#include "runtime/odbc/wait_pump.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace rt::odbc {
namespace {

// What the worker and the waiting caller share; the worker keeps it alive even after an
// impatient caller has gone.
struct Completion {
  std::mutex mutex;
  std::condition_variable signal;
  bool finished = false;
  std::exception_ptr error;
};

std::thread start_worker(std::function<void()> work, std::shared_ptr<Completion> completion) {
  return std::thread([work = std::move(work), completion = std::move(completion)] {
    std::exception_ptr error;
    try {
      work();
    } catch (...) {
      error = std::current_exception();
    }
    std::lock_guard lock(completion->mutex);
    completion->error = error;
    completion->finished = true;
    completion->signal.notify_all();
  });
}

// Waits for the worker, calling `on_wait` each `period`, until it finishes or `deadline`
// (if any) passes. Returns whether it finished; a hook's exception waits in `hook_error`.
bool pump(Completion& completion, const std::function<void()>& on_wait,
          std::chrono::milliseconds period, std::chrono::steady_clock::time_point deadline,
          std::exception_ptr& hook_error) {
  std::unique_lock lock(completion.mutex);
  for (;;) {
    const auto wake = std::min(std::chrono::steady_clock::now() + period, deadline);
    if (completion.signal.wait_until(lock, wake, [&] { return completion.finished; })) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (!on_wait || hook_error) continue;  // a failed hook is not called again
    lock.unlock();
    try {
      on_wait();
    } catch (...) {
      hook_error = std::current_exception();
    }
    lock.lock();
  }
}

}  // namespace

void run_with_wait_hook(const std::function<void()>& work, const std::function<void()>& on_wait,
                        std::chrono::milliseconds period) {
  if (!on_wait) {
    work();
    return;
  }
  auto completion = std::make_shared<Completion>();
  std::thread worker = start_worker([&work] { work(); }, completion);
  std::exception_ptr hook_error;
  pump(*completion, on_wait, period, std::chrono::steady_clock::time_point::max(), hook_error);
  worker.join();
  if (completion->error) std::rethrow_exception(completion->error);
  if (hook_error) std::rethrow_exception(hook_error);
}

bool run_with_deadline(std::function<void()> work, const std::function<void()>& on_wait,
                       std::chrono::milliseconds deadline, std::chrono::milliseconds period) {
  auto completion = std::make_shared<Completion>();
  const auto give_up_at = std::chrono::steady_clock::now() + deadline;
  std::thread worker = start_worker(std::move(work), completion);
  std::exception_ptr hook_error;
  if (!pump(*completion, on_wait, period, give_up_at, hook_error)) {
    worker.detach();  // it ends on its own and releases what it owns
    if (hook_error) std::rethrow_exception(hook_error);
    return false;
  }
  worker.join();
  if (completion->error) std::rethrow_exception(completion->error);
  if (hook_error) std::rethrow_exception(hook_error);
  return true;
}

}  // namespace rt::odbc
