// The administrator's login must be able to do everything the installation does, and must not
// be the login the installation drops and makes again.
#include "install/installation.h"
#include "install/texts.h"
#include "runtime/strings.h"

namespace install {

std::optional<Refusal> Installation::check_administrator() {
  const std::string& administrator = entries_.admin_login;
  const std::string nothing_changed(texts::kNothingChanged);
  // The installer's own connection is that login's: it could not be dropped while connected.
  if (!administrator.empty() && rt::equal_ignoring_ascii_case(administrator, entries_.app_login)) {
    return Refusal{RefusalKind::administrator_is_application_login,
                   "管理员登录“" + administrator + "”就是应用程序登录。安装要删除并重新建立" +
                       "这个登录，而安装程序自己正用它连接着服务器，删除会失败。\r\n" +
                       "请用另一个sysadmin登录（例如sa）安装，然后重新安装。" + nothing_changed,
                   "管理员登录就是应用程序登录：" + administrator};
  }
  std::int32_t sysadmin = 0;
  if (server_.select_into("select convert(int, is_srvrolemember('sysadmin'))", {}, {&sysadmin}) !=
      0) {
    log("服务器未能回答管理员的角色，已跳过管理员检查：" + server_.error_text());
    return std::nullopt;
  }
  if (sysadmin == 1) return std::nullopt;
  const std::string shown = administrator.empty() ? std::string("当前Windows用户") : administrator;
  return Refusal{RefusalKind::administrator_not_sysadmin,
                 "管理员登录“" + shown + "”不是sysadmin固定服务器角色的成员，" +
                     "不能删除和建立数据库与登录，也看不到别人的连接。\r\n" +
                     "请用sysadmin角色的登录（例如sa）安装，或者让服务器的管理员把这个登录加入"
                     "sysadmin角色，然后重新安装。" +
                     nothing_changed,
                 "管理员登录不是sysadmin角色的成员：" + shown};
}

}  // namespace install
