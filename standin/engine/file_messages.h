// SQL Server's messages about database files, disks and backups of other releases.
#pragma once

#include <cstdint>
#include <string_view>

#include "standin/engine/server_messages.h"

namespace standin::internal::msg {

Message licensed_limit(std::int64_t cap_mb);                // 1827
Message primary_smaller_than_model(std::int64_t model_mb);  // 1803
Message no_room_to_expand(std::string_view path);           // 5149, error 112
Message no_room_for_restore(std::string_view volume, std::int64_t required,
                            std::int64_t available);  // 3257
Message backup_disk_full(std::string_view path);      // 3202, error 112
Message backup_from_newer_release(std::string_view backup_version,
                                  std::string_view server_version);          // 3169
Message backup_volume_empty(std::string_view path);                          // 3254
Message backup_read_past_end(std::string_view path);                         // 3203, error 38
Message backup_page_damaged(int page, std::string_view database);            // 3183
Message filegroup_full(std::string_view object, std::string_view database);  // 1105

}  // namespace standin::internal::msg
