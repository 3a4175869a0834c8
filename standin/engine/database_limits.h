// How large a database may be and must be: the edition's cap on a database's data, the model
// database every new database copies, and the room on the drives its files go to.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "standin/engine/catalog.h"
#include "standin/engine/engine.h"
#include "standin/engine/server_state.h"

namespace standin::internal {

// Carries the release, the size options and the drives from the command line into the server.
void apply_machine_options(ServerState& server, const EngineOptions& options);

// Express's cap on the data of one database: 4096 MB up to 2008, 10240 MB from 2008 R2.
std::int64_t express_cap_mb(Release release);
// The model database's primary file: 8 MB from 2016, 1 MB before, as CREATE DATABASE's page
// says.
std::int64_t default_model_mb(Release release);

// The data files' total in KB (the log does not count against the cap).
std::int64_t data_kb(const std::vector<DatabaseFile>& files);

// 1827 when data of `files` exceeds the cap.
std::optional<Message> over_cap(const ServerState& server, const std::vector<DatabaseFile>& files);

// Bytes the files need on each drive beyond what `replaced` frees there; drives without a
// limit are left out. Empty when everything fits.
struct DriveShortage {
  char letter;
  std::int64_t required;
  std::int64_t available;
  std::string first_path;  // the first file that goes there
};
std::optional<DriveShortage> drive_shortage(const ServerState& server,
                                            const std::vector<DatabaseFile>& files,
                                            const Database* replaced = nullptr);

// `added_bytes` more of rows go into `database`: when its data no longer fits its primary file,
// the file grows by its FILEGROWTH as autogrowth grows it; 1105 when the edition's cap or the
// room on the drive stops the growth (or the file may not grow). `object` names the table,
// "dbo.t".
void make_room_for_rows(ServerState& server, Database& database, std::string_view object,
                        std::int64_t added_bytes);

}  // namespace standin::internal
