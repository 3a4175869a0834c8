// What distinguishes the SQL Server releases the stand-in plays: their version numbers, the
// database version their backups carry and the TDS version they answer a login with.
#pragma once

#include <string>

#include "standin/engine/engine.h"

namespace standin {

struct ReleaseInfo {
  const char* name;         // "SQL Server 2008 R2", as operators know it
  int major, minor, build;  // SERVERPROPERTY('ProductVersion') major.minor.build.revision
  int revision;
  const char* product_level;  // SERVERPROPERTY('ProductLevel'): "SP4", "RTM"
  int database_version;       // the on-disk version of its databases (backup DatabaseVersion)
  unsigned tds_version;       // LOGINACK's TDS version: 0x72090002, 0x730B0003, 0x74000004
};

const ReleaseInfo& release_info(Release release);
// "15.0.2000.5"
std::string product_version(const ReleaseInfo& info);

}  // namespace standin
