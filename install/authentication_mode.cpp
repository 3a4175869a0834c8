// A server in Windows Authentication mode (Express's default) would refuse the application's
// SQL Server logins. The operator may let the installer switch it to mixed mode as SSMS does:
// LoginMode 2 in the instance's registry key, read by SQL Server only when its service starts,
// then a restart of the service and a new connection once it is back.
#include <chrono>
#include <cstdint>

#include "install/installation.h"
#include "install/texts.h"

namespace install {

namespace {

constexpr const char* kWriteMixedMode =
    "EXEC master.dbo.xp_instance_regwrite N'HKEY_LOCAL_MACHINE', "
    "N'Software\\Microsoft\\MSSQLServer\\MSSQLServer', N'LoginMode', REG_DWORD, 2";

// How long the installer waits for the restarted server to take a login again: SQL Server
// recovers its databases before it does.
constexpr auto kRetryEvery = std::chrono::seconds(2);
constexpr int kReconnectAttempts = 45;
constexpr auto kReconnectLimit = std::chrono::seconds(120);

std::string how_to_switch(const std::string& app_login) {
  return "请把服务器的身份验证方式改为混合模式：在SQL Server Management Studio中右击服务器，"
         "选择“属性”→“安全性”，在“服务器身份验证”中选择“SQL Server和Windows身份验证模式”，"
         "然后在SQL Server配置管理器中重新启动SQL Server服务。\r\n"
         "如果登录“" +
         app_login + "”已经存在，请确认它已启用（ALTER LOGIN [" + app_login +
         "] ENABLE）。然后重新安装。";
}

Refusal windows_only_refusal(const std::string& app_login) {
  return Refusal{RefusalKind::windows_authentication_only,
                 "数据库服务器只允许Windows身份验证的登录，安装程序建立的SQL Server登录“" +
                     app_login + "”将无法连接。\r\n" + how_to_switch(app_login) +
                     std::string(texts::kNothingChanged),
                 "数据库服务器只允许Windows身份验证，应用程序的SQL Server登录将无法连接。"};
}

// `written`: LoginMode 2 is in the server's settings, waiting for a restart of the service.
Refusal not_switched(const std::string& app_login, const std::string& why, bool written) {
  std::string message = "没有能把数据库服务器改为混合模式：" + why + "\r\n";
  if (written) {
    message +=
        "混合模式已经写入服务器的设置（LoginMode = 2），但SQL Server服务重新启动以后才生效。"
        "请在SQL Server配置管理器中重新启动SQL Server服务，确认服务正在运行，然后重新安装。"
        "除此之外，服务器上没有做任何改动。";
  } else {
    message += how_to_switch(app_login) + std::string(texts::kNothingChanged);
  }
  return Refusal{RefusalKind::mixed_mode_not_switched, std::move(message),
                 "未能把数据库服务器改为混合模式：" + why +
                     (written ? "（LoginMode已写入，还需要重新启动SQL Server服务）" : "")};
}

}  // namespace

std::optional<bool> Installation::windows_authentication_only() {
  std::int32_t windows_only = 0;
  server_.select_into("select convert(int, serverproperty('IsIntegratedSecurityOnly'))", {},
                      {&windows_only});
  if (server_.result_code() != 0) {
    log("服务器未能回答身份验证方式，已跳过身份验证检查：" + server_.error_text());
    return std::nullopt;
  }
  return windows_only == 1;
}

std::optional<Refusal> Installation::check_sql_logins() {
  const std::optional<bool> windows_only = windows_authentication_only();
  if (!windows_only || !*windows_only) return std::nullopt;
  Refusal refusal = windows_only_refusal(entries_.app_login);
  // The reason stays on the status line while the operator is asked.
  set_status(refusal.reason);
  events_.busy(false);
  log(texts::kAskingForMixedMode);
  const bool agreed = operator_.enable_mixed_mode();
  log(agreed ? texts::kOperatorAgreed : texts::kOperatorDeclined);
  events_.busy(true);
  if (!agreed) return refusal;
  return switch_to_mixed_mode();
}

std::optional<Refusal> Installation::switch_to_mixed_mode() {
  const std::string& app_login = entries_.app_login;
  // A dry run's actions say what would be done; no line says it is being done.
  const bool dry_run = entries_.dry_run;
  if (!dry_run) announce(texts::kSwitchingToMixedMode);
  // NULL for the default instance; a name that cannot be read leaves the default's, and the
  // restart then says which service it could not find.
  std::string instance;
  if (server_.select_into("select convert(nvarchar(128), serverproperty('InstanceName'))", {},
                          {&instance}) != 0)
    instance.clear();
  if (server_.execute(kWriteMixedMode) != 0)
    return not_switched(app_login, server_.error_text(), false);

  if (dry_run) {
    platform_.restart_sql_server(instance, {});
    return std::nullopt;  // the checks go on as on the switched server
  }
  announce(texts::kRestartingSqlServer);
  server_.disconnect();
  // The restart ends every connection, the lock's too: given back first, taken again after.
  lock_.release();
  if (!platform_.restart_sql_server(instance, [this] { events_.keep_alive(); }))
    return not_switched(app_login, platform_.last_error(), true);
  if (!reconnect_after_restart())
    return not_switched(app_login, "SQL Server服务重新启动以后不能连接：" + server_.connect_error(),
                        true);
  const std::optional<bool> still = windows_authentication_only();
  if (still != false) {
    return not_switched(app_login,
                        still ? "SQL Server服务重新启动以后仍然只允许Windows身份验证"
                              : "SQL Server服务重新启动以后未能回答身份验证方式",
                        true);
  }
  log(texts::kSwitchedToMixedMode);
  // Another installer may have started meanwhile.
  return lock_.take();
}

// The service is back once it takes the administrator's login again.
bool Installation::reconnect_after_restart() {
  const auto started = std::chrono::steady_clock::now();
  for (int attempt = 1;; ++attempt) {
    set_status(std::string(texts::kWaitingForSqlServer) + "（第" + std::to_string(attempt) +
               "次连接）");
    if (server_.connect(entries_.admin_login)) {
      log(texts::kConnected);
      return true;
    }
    if (attempt >= kReconnectAttempts ||
        std::chrono::steady_clock::now() - started >= kReconnectLimit)
      return false;
    platform_.pause(kRetryEvery, [this] { events_.keep_alive(); });
  }
}

}  // namespace install
