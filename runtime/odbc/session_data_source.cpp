#include "runtime/odbc/session_data_source.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>

#include "runtime/posix/leftovers.h"
#include "runtime/posix/termination_cleanup.h"

namespace rt::odbc {
namespace {

constexpr const char* kFolderPrefix = "db_install_pos-odbc";
constexpr const char* kFileName = "odbc.ini";
constexpr const char* kNextSuffix = ".new";  // the file being written, before it takes over

// The data sources of this process under way, and the file that holds them.
class DataSourceFile {
 public:
  ~DataSourceFile() {
    if (folder_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    forget_removal_at_termination();
  }

  // Makes the folder and names the file to unixODBC, unless done already; a failure is tried
  // again next time, and its reason kept for add.
  void prepare() {
    std::lock_guard lock(mutex_);
    if (folder_.empty()) ensure_folder(folder_error_);
  }

  std::optional<std::string> add(const std::vector<Attribute>& attributes, std::string& error) {
    std::string lines;
    for (const Attribute& attribute : attributes) {
      if (attribute.value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
        error = "The " + attribute.key + " value cannot hold a line break.";
        return std::nullopt;
      }
      lines += attribute.key + " = " + attribute.value + "\n";
    }
    std::lock_guard lock(mutex_);
    if (folder_.empty()) {
      error = folder_error_.empty() ? "The session's data source was not prepared." : folder_error_;
      return std::nullopt;
    }
    std::string name =
        "db_install_pos_" + std::to_string(::getpid()) + "_" + std::to_string(++counter_);
    sections_[name] = std::move(lines);
    if (!write(error)) {
      sections_.erase(name);
      return std::nullopt;
    }
    return name;
  }

  void remove(const std::string& name) {
    std::lock_guard lock(mutex_);
    if (sections_.erase(name) == 0) return;
    std::string ignored;
    write(ignored);
  }

 private:
  // A folder only this user can enter, named to unixODBC once for the whole process. Earlier
  // runs that were killed left theirs: they go first.
  bool ensure_folder(std::string& error) {
    std::error_code no_temp;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(no_temp);
    std::string reason = no_temp ? no_temp.message() : "";
    const std::filesystem::path folder =
        no_temp ? std::filesystem::path() : make_private_folder(temp, kFolderPrefix, reason);
    if (folder.empty()) {
      error = "No folder for the session's data source: " + reason;
      return false;
    }
    file_ = folder / kFileName;
    remove_at_termination(folder, {kFileName, std::string(kFileName) + kNextSuffix});
    if (!write(error)) {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
      forget_removal_at_termination();
      return false;
    }
    folder_ = folder;
    ::setenv("ODBCINI", file_.c_str(), 1);
    return true;
  }

  // The whole file anew, put in place at once: the driver manager never reads half of it.
  bool write(std::string& error) {
    const std::filesystem::path next = file_.string() + kNextSuffix;
    {
      std::ofstream out(next, std::ios::binary | std::ios::trunc);
      for (const auto& [name, lines] : sections_) out << "[" << name << "]\n" << lines << "\n";
      out.flush();
      if (!out) {
        error = "The session's data source could not be written to " + next.string() + ".";
        return false;
      }
    }
    std::error_code failed;
    std::filesystem::rename(next, file_, failed);
    if (failed) error = "The session's data source could not be written: " + failed.message();
    return !failed;
  }

  std::mutex mutex_;
  std::string folder_error_;
  std::filesystem::path folder_, file_;
  std::map<std::string, std::string> sections_;
  unsigned long counter_ = 0;
};

DataSourceFile& data_source_file() {
  static DataSourceFile file;
  return file;
}

}  // namespace

void SessionDataSource::prepare() { data_source_file().prepare(); }

std::optional<SessionDataSource> SessionDataSource::create(const std::vector<Attribute>& attributes,
                                                           std::string& error) {
  std::optional<std::string> name = data_source_file().add(attributes, error);
  if (!name) return std::nullopt;
  return SessionDataSource(std::move(*name));
}

SessionDataSource::~SessionDataSource() {
  if (!name_.empty()) data_source_file().remove(name_);
}

SessionDataSource::SessionDataSource(SessionDataSource&& other) noexcept
    : name_(std::move(other.name_)) {
  other.name_.clear();
}

}  // namespace rt::odbc
