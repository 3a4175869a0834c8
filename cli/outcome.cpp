#include "cli/outcome.h"

#include <string_view>

#include "ui/main/put_back_lines.h"

namespace cli {
namespace {

constexpr std::string_view kWarning = "警告";
constexpr std::string_view kFailureExitSeparator = "    安装失败:";
using ui::kNoCopyLine;
using ui::kNotPutBackLine;
using ui::kPutBackLine;

const ShownMessage* find(const Observations& o, std::string_view title, std::string_view text) {
  for (const ShownMessage& m : o.messages)
    if (m.title == title && m.text == text) return &m;
  return nullptr;
}

std::optional<std::string> non_empty(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

Outcome classify(const Observations& o, const std::string& app_title) {
  Outcome outcome;
  for (const std::string& line : o.log_lines) {
    if (line.rfind(ui::kOldDatabaseCopiedLine, 0) == 0)
      outcome.backup = line.substr(ui::kOldDatabaseCopiedLine.size());
    if (line.rfind(kPutBackLine, 0) == 0) {
      outcome.restored_old_database = true;
      outcome.old_database_copy = line.substr(kPutBackLine.size());
    } else if (line.rfind(kNotPutBackLine, 0) == 0) {
      outcome.restored_old_database = false;
      outcome.old_database_copy = line.substr(kNotPutBackLine.size());
    } else if (line.rfind(kNoCopyLine, 0) == 0) {
      outcome.restored_old_database = false;
      outcome.old_database_copy.reset();
    }
  }

  auto stopped = [&](ExitCode code, const std::string& status) {
    outcome.code = code;
    outcome.failed_step = non_empty(status);
    return outcome;
  };

  if (find(o, app_title, "安装新数据库成功！")) {
    for (const std::string& value : o.failed_registry_writes)
      outcome.warnings.push_back("the registry value " + value + " could not be written");
    outcome.code =
        o.failed_registry_writes.empty() ? ExitCode::success : ExitCode::registry_not_written;
    return outcome;
  }
  // The failure exit: the status line holds the step, then the separator and the error.
  if (const ShownMessage* m = find(o, kWarning, "安装新数据库失败。")) {
    const std::size_t at = m->status.find(kFailureExitSeparator);
    if (at == std::string::npos) {
      outcome.server_error = non_empty(o.session.last_error);
      return stopped(ExitCode::installation_failed, m->status);
    }
    outcome.server_error = m->status.substr(at + kFailureExitSeparator.size());
    return stopped(ExitCode::installation_failed, m->status.substr(0, at));
  }
  if (const ShownMessage* m =
          find(o, kWarning, "旧数据库正在被使用，请让所有用户退出应用系统，然后继续此操作。"))
    return stopped(ExitCode::database_in_use, m->status);
  if (o.check_code_cancelled) return stopped(ExitCode::database_exists, o.status);
  if (const ShownMessage* m = find(o, "提示", "请选择数据库文件"))
    return stopped(ExitCode::template_missing, m->status);
  if (const ShownMessage* m = find(o, app_title, "不能连接到数据库。")) {
    outcome.server_error = non_empty(o.session.connect_error);
    return stopped(ExitCode::connection_refused, m->status);
  }
  // Any other warning stops the procedure before it changes anything (its checks).
  for (const ShownMessage& m : o.messages) {
    if (m.title == kWarning) {
      outcome.server_error = non_empty(o.session.last_error);
      return stopped(ExitCode::refused_by_check, m.status);
    }
  }
  return stopped(ExitCode::unexpected, o.status);
}

}  // namespace cli
