#include "install/installation_lock.h"

#include <cstdint>

#include "install/sql_text.h"
#include "install/texts.h"
#include "runtime/strings.h"

namespace install {

namespace {

constexpr std::string_view kResourcePrefix = "db_install_pos:";
// sys.dm_tran_locks shows only the first 32 characters of an application lock's resource.
constexpr std::size_t kShownResourceLength = 32;

std::string take_statement(const std::string& resource) {
  return "DECLARE @r int; EXEC @r = sp_getapplock @Resource = N'" + sql_quoted_content(resource) +
         "', @LockMode = 'Exclusive', @LockOwner = 'Session', @LockTimeout = 0; SELECT @r";
}

std::string release_statement(const std::string& resource) {
  return "EXEC sp_releaseapplock @Resource = N'" + sql_quoted_content(resource) +
         "', @LockOwner = 'Session'";
}

// The start of the resource as sys.dm_tran_locks shows it ("0:[name]:(hash)"), as a LIKE
// pattern: "[", "%" and "_" stand for themselves.
std::string shown_resource_pattern(const std::string& resource) {
  std::string pattern = "%:[[]";
  std::size_t characters = 0;
  for (std::size_t i = 0; i < resource.size() && characters < kShownResourceLength; ++i) {
    const char c = resource[i];
    // A character's continuation bytes do not count as characters of their own.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
    if (c == '[' || c == '%' || c == '_') {
      pattern += std::string("[") + c + "]";
    } else {
      pattern += c;
    }
    // The whole of the last character, its continuation bytes too.
    while (i + 1 < resource.size() && (static_cast<unsigned char>(resource[i + 1]) & 0xC0) == 0x80)
      pattern += resource[++i];
  }
  return pattern + "]:%";
}

// sysprocesses pads its names with blanks; login_time reads "yyyy-mm-dd hh:mm:ss.mmm".
std::string to_the_second(const std::string& time) { return time.substr(0, time.find('.')); }

std::string who(const LockHolder& holder) {
  if (!holder.machine.empty() && !holder.since.empty())
    return "在计算机 " + holder.machine + " 上，从 " + holder.since + " 开始";
  if (!holder.machine.empty())
    return "在计算机 " + holder.machine + " 上（服务器没有说明它从什么时候开始）";
  if (!holder.since.empty())
    return "从 " + holder.since + " 开始（服务器没有说明它在哪台计算机上）";
  return "服务器没有说明它在哪台计算机上、从什么时候开始";
}

}  // namespace

std::string installation_lock_resource(std::string_view database) {
  return std::string(kResourcePrefix) + rt::ascii_lowercase(database);
}

Refusal another_installation_refusal(const std::string& database, const LockHolder& holder) {
  const std::string where = who(holder);
  return Refusal{RefusalKind::another_installation,
                 "另一个安装程序正在安装数据库" + database + "：" + where +
                     "。\r\n两个安装同时进行会让旧数据库的数据丢失，这次安装已经停止。请等那边的"
                     "安装结束后再安装。\r\n" +
                     std::string(texts::kNothingChanged),
                 "另一个安装程序正在安装数据库" + database + "（" + where + "）"};
}

InstallationLock::InstallationLock(rt::Session& session, const Entries& entries, Events& events)
    : entries_(entries), events_(events), server_(session, entries, events) {}

InstallationLock::~InstallationLock() { release(); }

std::optional<Refusal> InstallationLock::take() {
  const std::string resource = installation_lock_resource(entries_.database);
  if (entries_.dry_run) {
    server_.execute(take_statement(resource));  // printed, not sent
    held_ = true;
    return std::nullopt;
  }
  if (!server_.connect(entries_.admin_login)) {
    skipped("不能另开一个连接：" + server_.error_text());
    return std::nullopt;
  }
  std::int32_t status = 0;
  if (server_.select_into(take_statement(resource), {}, {&status}) != 0) {
    skipped(server_.error_text());
    server_.disconnect();
    return std::nullopt;
  }
  if (status >= 0) {
    held_ = true;
    return std::nullopt;
  }
  const LockHolder holder = this->holder();
  server_.disconnect();
  return another_installation_refusal(entries_.database, holder);
}

void InstallationLock::release() {
  if (!held_) return;
  held_ = false;
  // Closing the connection alone would let go of it too; the statement says so in the log.
  server_.execute(release_statement(installation_lock_resource(entries_.database)));
  server_.disconnect();
}

LockHolder InstallationLock::holder() {
  rt::Session::Rows rows;
  const std::string pattern = shown_resource_pattern(installation_lock_resource(entries_.database));
  server_.select_rows(
      "select p.hostname, p.login_time from sys.dm_tran_locks l join master.dbo.sysprocesses p "
      "on p.spid = l.request_session_id where l.resource_type = 'APPLICATION' and "
      "l.request_mode = 'X' and l.request_status = 'GRANT' and l.resource_description like ?",
      {pattern}, rows);
  if (server_.result_code() != 0 || rows.empty() || rows[0].size() < 2) return {};
  return {rt::trim_text(rows[0][0]), to_the_second(rt::trim_text(rows[0][1]))};
}

void InstallationLock::skipped(std::string_view reason) {
  events_.log_line("没有能够确认是否有其他安装程序同时在安装这个数据库，安装继续：" +
                   std::string(reason));
}

}  // namespace install
