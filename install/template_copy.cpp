// The template's copy at the fixed path the server restores it from. A template of a few GB
// takes seconds to copy: the copy runs on a thread of its own while this thread keeps the
// front-end alive (the window paints and cannot be closed, as during the restore) and shows
// the copy's percentage as it shows the restore's.
#include <atomic>
#include <chrono>
#include <thread>

#include "install/installation.h"
#include "install/texts.h"

namespace install {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(20);

int percent_of(std::uint64_t copied, std::uint64_t size) {
  if (size == 0 || copied >= size) return 100;
  return static_cast<int>(copied * 100 / size);
}

}  // namespace

bool Installation::copy_template(const std::string& to) {
  // A dry run's copy is a line of the report.
  if (entries_.dry_run) return platform_.copy_file(entries_.template_file, to, false);

  std::atomic<int> percent{0};
  std::atomic<bool> done{false};
  bool copied = false;
  events_.progress(0);
  int shown = 0;
  std::thread copier([&] {
    copied = platform_.copy_file_reporting(
        entries_.template_file, to, false,
        [&](std::uint64_t bytes, std::uint64_t size) { percent = percent_of(bytes, size); });
    done = true;
  });
  auto show = [&](int now) {
    if (now == shown) return;
    shown = now;
    events_.progress(now);
  };
  while (!done) {
    events_.keep_alive();
    show(percent);
    std::this_thread::sleep_for(kPollInterval);
  }
  copier.join();
  // The last figure however quickly the copy went: a finished copy shows 100.
  show(copied ? 100 : percent.load());
  events_.progress(-1);
  return copied;
}

std::optional<Refusal> Installation::copy_template_for_the_checks() {
  announce(texts::kCopyingTemplate);
  remove_file(kTemporaryCopy);
  if (copy_template(kTemporaryCopy)) {
    template_copied_ = !entries_.dry_run;
    return std::nullopt;
  }
  const std::string reason = platform_.last_error();
  return Refusal{RefusalKind::template_not_copied,
                 std::string(texts::kCannotWriteFile) + "不能把模板数据库文件复制到“" +
                     kTemporaryCopy + "”：" + reason + "\r\n" +
                     "请检查这个磁盘的可用空间和写入权限，然后重新安装。" +
                     std::string(texts::kNothingChanged),
                 std::string("不能把模板数据库文件复制到") + kTemporaryCopy + "：" + reason};
}

std::string Installation::template_to_check() const {
  return entries_.dry_run ? entries_.template_file : std::string(kTemporaryCopy);
}

void Installation::remove_template_copy() {
  if (!template_copied_) return;
  remove_file(kTemporaryCopy);
  template_copied_ = false;
}

void Installation::remove_file(const std::string& path) {
  if (!platform_.file_exists(path)) return;
  platform_.set_file_attributes(path, 0);
  platform_.delete_file(path);
}

}  // namespace install
