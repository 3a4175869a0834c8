#include "standin/engine/server_state.h"

#include <unistd.h>

#include "standin/engine/catalog_store.h"
#include "standin/engine/server_files.h"
#include "standin/engine/server_messages.h"
#include "standin/engine/text_util.h"

namespace standin::internal {

namespace {
std::string host_name() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "STANDIN";
  return name;
}
}  // namespace

ServerState::ServerState(std::filesystem::path root_folder, Catalog initial)
    : root(std::move(root_folder)),
      catalog(std::move(initial)),
      server_name(host_name()),
      version_text(
          "Microsoft SQL Server 2019 (RTM) - 15.0.2000.5 (X64) \n\tSep 24 2019 13:48:23 "
          "\n\tCopyright "
          "(C) 2019 Microsoft Corporation\n\tDeveloper Edition (64-bit) on Linux (db_install_pos "
          "stand-in) <X64>") {}

void ServerState::persist() const {
  std::string problem = save_catalog(catalog, root);
  if (!problem.empty())
    fail(msg::server_problem("The stand-in could not save its catalog: " + problem));
}

int ServerState::allocate_spid() const {
  int spid = 51;
  while (processes.count(spid) != 0) ++spid;
  return spid;
}

int ServerState::connections_using(std::string_view database, int except_spid) const {
  int count = 0;
  for (const auto& [spid, process] : processes)
    if (spid != except_spid && iequals(process.database, database)) ++count;
  return count;
}

bool ServerState::login_connected(std::string_view login) const {
  for (const auto& [spid, process] : processes)
    if (iequals(process.login, login)) return true;
  return false;
}

bool ServerState::is_sysadmin(std::string_view login) const {
  const Login* entry = catalog.find_login(login);
  return entry != nullptr && entry->in_role("sysadmin");
}

std::optional<std::filesystem::path> ServerState::map_path(std::string_view windows_path) const {
  if (!disks.has_drive_of(windows_path)) return std::nullopt;  // nothing exists there
  return map_server_path(windows_path, root);
}

}  // namespace standin::internal
