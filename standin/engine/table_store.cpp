#include "standin/engine/table_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <system_error>

#include "standin/engine/random_bits.h"
#include "standin/engine/server_files.h"
#include "standin/engine/server_messages.h"
#include "standin/engine/server_state.h"

namespace standin::internal {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void storage_failed(const std::string& what, const fs::path& path, int error = errno) {
  fail(msg::server_problem("The stand-in could not " + what + " " + path.string() + ": " +
                           std::generic_category().message(error)));
}

void write_or_fail(int fd, std::string_view data, const fs::path& path) {
  try {
    write_fully(fd, data);
  } catch (const std::system_error& problem) {
    storage_failed("write", path, problem.code().value());
  }
}

// The length of the whole frames at the start of the file (a server stopped in the middle of
// an append leaves part of a frame after them).
std::uint64_t whole_frames_length(int fd, const fs::path& path) {
  FrameReader reader(fd, UINT64_MAX);
  try {
    while (reader.next()) {
    }
  } catch (const RowFormatError&) {
  } catch (const std::system_error&) {
    storage_failed("read", path);
  }
  return reader.consumed();
}

}  // namespace

fs::path data_root(const fs::path& root) { return root / ".standin" / "data"; }

fs::path storage_folder(const fs::path& root, const Database& database) {
  return data_root(root) / database.storage;
}

fs::path table_file(const fs::path& root, const Database& database, const Table& table) {
  return storage_folder(root, database) / (std::to_string(table.object_id) + ".rows");
}

std::string new_storage_name(const Catalog& catalog, int dbid) {
  while (true) {
    std::string name =
        "db" + std::to_string(dbid) + "-" + std::to_string(random_bits() % 1000000000);
    bool used = false;
    for (const auto& database : catalog.databases) used = used || database.storage == name;
    if (!used) return name;
  }
}

std::vector<Row> load_rows(ServerState& server, const Database& database, const Table& table) {
  fs::path path = table_file(server.root, database, table);
  std::vector<Row> rows;
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT) return rows;  // no row was ever added
    storage_failed("open", path);
  }
  FrameReader reader(fd.get(), UINT64_MAX);
  try {
    while (auto frame = reader.next())
      decode_rows(frame->payload, frame->rows, table.columns.size(), &rows);
  } catch (const RowFormatError& problem) {
    fail(msg::server_problem("The rows of table '" + table.name + "' in " + path.string() +
                             " are damaged: " + problem.what()));
  } catch (const std::system_error&) {
    storage_failed("read", path);
  }
  return rows;
}

void append_rows(ServerState& server, const Database& database, const Table& table,
                 const std::vector<Row>& rows) {
  if (rows.empty()) return;
  fs::path path = table_file(server.root, database, table);
  std::error_code ignored;
  fs::create_directories(path.parent_path(), ignored);
  FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (!fd.valid()) storage_failed("open", path);
  // The first append of a run drops what an interrupted append may have left at the end.
  auto [checked, first] = server.checked_tables.insert(path.string());
  off_t end = 0;
  if (first) {
    end = static_cast<off_t>(whole_frames_length(fd.get(), path));
    if (::ftruncate(fd.get(), end) != 0) storage_failed("truncate", path);
  } else {
    end = ::lseek(fd.get(), 0, SEEK_END);
  }
  if (::lseek(fd.get(), end, SEEK_SET) < 0) storage_failed("seek in", path);
  std::string frame = encode_frame(rows);
  if (frame.size() - kFrameHeaderBytes > kMaxFrameBytes)
    fail(msg::server_problem("The stand-in takes at most 1 GB of rows in one statement."));
  write_or_fail(fd.get(), frame, path);
}

void replace_rows(ServerState& server, const Database& database, const Table& table,
                  const std::vector<Row>& rows) {
  fs::path path = table_file(server.root, database, table);
  std::error_code ignored;
  fs::create_directories(path.parent_path(), ignored);
  fs::path temporary = path;
  temporary += ".new";
  {
    FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd.valid()) storage_failed("create", temporary);
    // Frames of bounded size, so a large table is written as it would be appended.
    constexpr std::size_t kRowsPerFrame = 4096;
    for (std::size_t at = 0; at < rows.size(); at += kRowsPerFrame) {
      std::vector<Row> part(
          rows.begin() + static_cast<std::ptrdiff_t>(at),
          rows.begin() + static_cast<std::ptrdiff_t>(std::min(rows.size(), at + kRowsPerFrame)));
      write_or_fail(fd.get(), encode_frame(part), temporary);
    }
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) storage_failed("rename", temporary);
  server.checked_tables.insert(path.string());
}

void remove_table_rows(ServerState& server, const Database& database, const Table& table) {
  fs::path path = table_file(server.root, database, table);
  std::error_code ignored;
  fs::remove(path, ignored);
  server.checked_tables.erase(path.string());
}

void copy_table_rows(ServerState& server, const Database& from, const Table& from_table,
                     const Database& to, const Table& to_table) {
  fs::path source = table_file(server.root, from, from_table);
  std::error_code error;
  if (!fs::exists(source, error)) return;
  fs::path target = table_file(server.root, to, to_table);
  fs::create_directories(target.parent_path(), error);
  fs::copy_file(source, target, fs::copy_options::overwrite_existing, error);
  if (error)
    fail(msg::server_problem("The stand-in could not copy " + source.string() + ": " +
                             error.message()));
  server.checked_tables.erase(target.string());
}

void remove_storage(ServerState& server, const Database& database) {
  if (database.storage.empty()) return;
  fs::path folder = storage_folder(server.root, database);
  for (auto it = server.checked_tables.begin(); it != server.checked_tables.end();) {
    if (fs::path(*it).parent_path() == folder) {
      it = server.checked_tables.erase(it);
    } else {
      ++it;
    }
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

void remove_unused_storage(const fs::path& root, const Catalog& catalog) {
  std::set<std::string> used;
  for (const auto& database : catalog.databases) used.insert(database.storage);
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(data_root(root), error)) {
    std::string name = entry.path().filename().string();
    if (used.count(name) == 0) {
      std::error_code ignored;
      fs::remove_all(entry.path(), ignored);
    }
  }
}

}  // namespace standin::internal
