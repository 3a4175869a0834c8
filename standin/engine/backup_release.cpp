#include "standin/engine/backup_release.h"

#include <cstdio>

#include "standin/engine/file_messages.h"
#include "standin/engine/release.h"

namespace standin::internal {

namespace {

// The backup formats: 2005's, 2008's (2008 and 2008 R2) and the one from 2012 on. A server reads
// its own format's sets and older ones. Microsoft documents only that a newer backup cannot be
// restored; that the older servers cannot even list a newer format (3241 for HEADERONLY) is
// what they answer in practice.
int format_of(int software_major) {
  if (software_major <= 9) return 1;
  if (software_major == 10) return 2;
  return 3;
}

}  // namespace

void stamp_release(BackupSetHeader& header, Release release) {
  const ReleaseInfo& info = release_info(release);
  header.software_major = info.major;
  header.software_minor = info.minor;
  header.software_build = info.build;
  header.database_version = info.database_version;
}

std::string version_text(int major, int minor, int build) {
  char text[32];
  std::snprintf(text, sizeof text, "%d.%02d.%04d", major, minor, build);
  return text;
}

void check_media_readable(const BackupMedia& media, Release server, const std::string& path,
                          const char* operation) {
  int readable = format_of(release_info(server).major);
  for (const auto& set : media.sets)
    if (format_of(set.header.software_major) > readable)
      fail({msg::media_malformed(path), msg::terminating(operation)});
}

void check_set_restorable(const BackupSet& set, Release server, const char* operation) {
  const ReleaseInfo& info = release_info(server);
  const BackupSetHeader& h = set.header;
  if (h.database_version <= info.database_version) return;
  fail({msg::backup_from_newer_release(
            version_text(h.software_major, h.software_minor, h.software_build),
            version_text(info.major, info.minor, info.build)),
        msg::terminating(operation)});
}

}  // namespace standin::internal
