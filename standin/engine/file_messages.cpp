#include "standin/engine/file_messages.h"

#include <string>

namespace standin::internal::msg {

namespace {
std::string s(std::string_view text) { return std::string(text); }
constexpr const char* kDiskFull = "112(There is not enough space on the disk.)";
}  // namespace

// Seen on Express servers with state 2; the catalog gives no state.
Message licensed_limit(std::int64_t cap_mb) {
  return make_message(1827, 16,
                      "CREATE DATABASE or ALTER DATABASE failed because the resulting cumulative "
                      "database size would exceed your licensed limit of " +
                          std::to_string(cap_mb) + " MB per database.",
                      2);
}

Message primary_smaller_than_model(std::int64_t model_mb) {
  return make_message(1803, 16,
                      "The CREATE DATABASE statement failed. The primary file must be at least " +
                          std::to_string(model_mb) +
                          " MB to accommodate a copy of the model database.");
}

Message no_room_to_expand(std::string_view path) {
  return make_message(5149, 16,
                      "MODIFY FILE encountered operating system error " + s(kDiskFull) +
                          " while attempting to expand the physical file '" + s(path) + "'.",
                      3);
}

Message no_room_for_restore(std::string_view volume, std::int64_t required,
                            std::int64_t available) {
  return make_message(3257, 16,
                      "There is insufficient free space on disk volume '" + s(volume) +
                          "' to create the database. The database requires " +
                          std::to_string(required) + " additional free bytes, while only " +
                          std::to_string(available) + " bytes are available.");
}

Message backup_disk_full(std::string_view path) {
  return make_message(3202, 16, "Write on \"" + s(path) + "\" failed: " + kDiskFull);
}

Message backup_from_newer_release(std::string_view backup_version,
                                  std::string_view server_version) {
  return make_message(3169, 16,
                      "The database was backed up on a server running version " +
                          s(backup_version) +
                          ". That version is incompatible with this server, which is running "
                          "version " +
                          s(server_version) +
                          ". Either restore the database on a server that supports the backup, "
                          "or use a backup that is compatible with this server.");
}

Message backup_volume_empty(std::string_view path) {
  return make_message(3254, 16, "The volume on device '" + s(path) + "' is empty.");
}

Message backup_read_past_end(std::string_view path) {
  return make_message(3203, 16,
                      "Read on \"" + s(path) + "\" failed: 38(Reached the end of the file.)");
}

Message backup_page_damaged(int page, std::string_view database) {
  return make_message(3183, 16,
                      "RESTORE detected an error on page (1:" + std::to_string(page) +
                          ") in database \"" + s(database) + "\" as read from the backup set.");
}

// For a heap; a table with an index names it after the object ('dbo.t'.'PK_t').
Message filegroup_full(std::string_view object, std::string_view database) {
  return make_message(1105, 17,
                      "Could not allocate space for object '" + s(object) + "' in database '" +
                          s(database) +
                          "' because the 'PRIMARY' filegroup is full. Create disk space by "
                          "deleting unneeded files, dropping objects in the filegroup, adding "
                          "additional files to the filegroup, or setting autogrowth on for "
                          "existing files in the filegroup.",
                      2);
}

}  // namespace standin::internal::msg
