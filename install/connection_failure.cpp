// The administrator's connection was refused. The box says only "不能连接到数据库。"; the
// status line and the log say why, as the driver said it, and for a refused login the usual
// causes, since the server never tells a client which of them it was.
#include <algorithm>

#include "install/installation.h"
#include "install/texts.h"

namespace install {

namespace {

// Login failed (18456), and the refusals of its kind SQL Server names apart: a Windows login
// from a domain it does not trust (18452), a locked, expired or to-be-changed password.
constexpr long kLoginRefusals[] = {18456, 18452, 18470, 18486, 18487, 18488};

bool login_refused(const std::vector<long>& numbers) {
  return std::any_of(numbers.begin(), numbers.end(), [](long number) {
    return std::find(std::begin(kLoginRefusals), std::end(kLoginRefusals), number) !=
           std::end(kLoginRefusals);
  });
}

std::string usual_causes(const std::string& login) {
  if (login.empty()) {
    return "使用Windows 身份验证登录失败的常见原因：运行安装程序的Windows用户在数据库服务器上没有"
           "登录，或者它的登录已被禁用；请以数据库服务器管理员的Windows用户运行安装程序，"
           "或者填写SQL Server登录名和密码。";
  }
  if (login.find('\\') != std::string::npos) {
    return "Windows用户“" + login +
           "”登录失败的常见原因：Windows用户名或密码不正确；这个Windows用户在数据库服务器上"
           "没有登录，或者它的登录已被禁用。";
  }
  return "登录“" + login +
         "”失败的常见原因：密码不正确；这个登录已被禁用；数据库服务器只允许Windows身份验证"
         "（这时请把管理员登录名留空，使用Windows 身份验证连接）。";
}

}  // namespace

void Installation::report_refused_connection() {
  const std::string& reason = server_.connect_error();
  std::string status = reason.empty() ? std::string(texts::kCannotConnect)
                                      : std::string(texts::kCannotConnectBecause) + reason;
  log(status);
  // The window's operator sees the status line, not the log: the causes go there too.
  if (login_refused(server_.error_numbers())) {
    const std::string causes = usual_causes(entries_.admin_login);
    log(causes);
    status += " " + causes;
  }
  set_status(status);
}

}  // namespace install
