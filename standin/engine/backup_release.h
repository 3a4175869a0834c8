// Backups and the releases that write and read them: a backup carries the version of the
// server that made it, and an older server refuses what it cannot read.
#pragma once

#include <string>

#include "standin/engine/backup_file.h"
#include "standin/engine/engine.h"

namespace standin::internal {

// Stamps a set's header with the release that writes it.
void stamp_release(BackupSetHeader& header, Release release);

// "10.50.6000", as SQL Server names versions in its messages.
std::string version_text(int major, int minor, int build);

// RESTORE HEADERONLY, FILELISTONLY and VERIFYONLY: 3241 when the media comes from a release
// whose backup format this server predates.
void check_media_readable(const BackupMedia& media, Release server, const std::string& path,
                          const char* operation);
// RESTORE DATABASE and VERIFYONLY: 3169 for a set from a newer release.
void check_set_restorable(const BackupSet& set, Release server, const char* operation);

}  // namespace standin::internal
