// The server's release, read once right after the administrator's connection. SQL Server
// 2000 and older are refused there: the installer's statements need 2005 or later, and the
// Windows these programs run on is newer than any SQL Server 2000 ran on.
#include "install/installation.h"
#include "install/texts.h"

namespace install {

std::optional<Refusal> Installation::check_server_release() {
  std::string version;
  std::int32_t edition = 0;
  if (server_.select_into("select convert(nvarchar(128), serverproperty('ProductVersion')), "
                          "convert(int, serverproperty('EngineEdition'))",
                          {}, {&version, &edition}) != 0) {
    log("服务器未能回答它的版本，已跳过版本检查：" + server_.error_text());
    return std::nullopt;
  }
  facts_.release = parse_product_version(version);
  facts_.engine_edition = edition;
  if (!facts_.release) {
    log("服务器回答的版本无法识别，已跳过版本检查：" + version);
    return std::nullopt;
  }
  if (facts_.release->major > 8) return std::nullopt;
  const std::string name = release_name(*facts_.release) + "（" + version + "）";
  return Refusal{RefusalKind::server_release_unsupported,
                 "数据库服务器是" + name + "，本安装程序不支持SQL Server 2000及更早的版本。\r\n" +
                     "请在SQL Server 2005 SP4到SQL Server 2022之间的版本上安装" +
                     "（运行SQL Server 2000的Windows也运行不了本程序和应用系统）。" +
                     std::string(texts::kNothingChanged),
                 "数据库服务器的版本太旧，不受支持：" + name};
}

}  // namespace install
