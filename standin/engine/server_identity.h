// What the server says about itself for the release, edition and instance it plays:
// @@VERSION, SERVERPROPERTY's version and edition properties, its names.
#pragma once

#include <cstdint>
#include <string>

#include "standin/engine/engine.h"

namespace standin::internal {

struct EditionInfo {
  const char* name;         // SERVERPROPERTY('Edition'): "Express Edition (64-bit)"
  int engine_edition;       // SERVERPROPERTY('EngineEdition'): 2 Standard, 3 Enterprise, 4 Express
  std::int64_t edition_id;  // SERVERPROPERTY('EditionID')
};

EditionInfo edition_info(Release release, Edition edition);
// SERVERPROPERTY('ProductVersion'): "15.0.2000.5"; SQL Server 2005 wrote "9.00.5000.00".
std::string product_version_text(Release release);
// The text of SELECT @@VERSION.
std::string version_banner(Release release, Edition edition);
// @@MICROSOFTVERSION: major << 24 | minor << 16 | build.
std::int64_t microsoft_version(Release release);
// "MACHINE" for the default instance, "MACHINE\NAME" for a named one (@@SERVERNAME).
std::string instance_server_name(const std::string& machine, const std::string& instance);

}  // namespace standin::internal
