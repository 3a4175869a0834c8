#include "standin/engine/server_state.h"

#include <unistd.h>

#include "standin/engine/catalog_store.h"
#include "standin/engine/server_files.h"
#include "standin/engine/server_identity.h"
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

ServerState::ServerState(std::filesystem::path root_folder, Catalog initial,
                         EngineOptions engine_options)
    : root(std::move(root_folder)),
      catalog(std::move(initial)),
      options(std::move(engine_options)),
      machine_name(host_name()),
      server_name(instance_server_name(machine_name, options.instance_name)),
      version_text(version_banner(options.release, options.edition)) {}

void ServerState::persist() const {
  std::string problem = save_catalog(catalog, root);
  if (!problem.empty())
    fail(msg::server_problem("The stand-in could not save its catalog: " + problem));
}

void ServerState::replace_registry(ServerRegistry updated) {
  std::string problem = updated.save(root);
  if (!problem.empty())
    fail(msg::server_problem("The stand-in could not save its registry: " + problem));
  registry = std::move(updated);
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

bool ServerState::login_visible_to(std::string_view caller, const Login& login) const {
  const Login* entry = catalog.find_login(caller);
  if (entry != nullptr && (entry->in_role("sysadmin") || entry->in_role("securityadmin")))
    return true;
  return iequals(login.name, caller) || iequals(login.name, "sa");
}

std::optional<std::filesystem::path> ServerState::map_path(std::string_view windows_path) const {
  if (!disks.has_drive_of(windows_path)) return std::nullopt;  // nothing exists there
  return map_server_path(windows_path, root);
}

}  // namespace standin::internal
