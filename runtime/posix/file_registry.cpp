#include "runtime/posix/file_registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "runtime/registry_export.h"
#include "runtime/text_encoding.h"

namespace rt {
namespace {

// The stored registry: an empty one when there is no file yet; nothing when the file
// exists but cannot be read or decoded.
std::optional<RegistryExport> load(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) {
    if (errno == ENOENT) return RegistryExport::parse("");
    return std::nullopt;
  }
  if (!S_ISREG(info.st_mode)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  auto text = decode_text_file(bytes.str());
  if (!text) return std::nullopt;
  return RegistryExport::parse(*text);
}

bool write_all(int fd, const std::string& content) {
  std::size_t done = 0;
  while (done < content.size()) {
    ssize_t written = ::write(fd, content.data() + done, content.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

// Replaces `file` in one step: a reader sees either the old or the new content, and a
// failure leaves the old file as it was.
bool replace_file(const std::filesystem::path& file, const std::string& content) {
  std::filesystem::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return false;

  mode_t mode = 0644;
  struct stat info {};
  if (::stat(file.c_str(), &info) == 0) mode = info.st_mode & 07777;

  std::string temp = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = write_all(fd, content) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temp.c_str(), file.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace

FileRegistry::FileRegistry(std::filesystem::path file) : file_(std::move(file)) {}

std::filesystem::path FileRegistry::default_file() {
  const char* file = std::getenv("DBINSTALL_REGISTRY");
  if (file != nullptr && *file != '\0') return file;
  return "/var/lib/db_install_pos/registry.reg";
}

bool FileRegistry::read(std::string_view key, std::string_view value_name, std::string& value) {
  auto registry = load(file_);
  if (!registry) return false;
  auto data = registry->string_value(key, value_name);
  if (!data) return false;
  value = std::move(*data);
  return true;
}

std::vector<std::string> FileRegistry::value_names(std::string_view key) {
  auto registry = load(file_);
  if (!registry) return {};
  return registry->value_names(key);
}

bool FileRegistry::write(std::string_view key, std::string_view value_name,
                         std::string_view value) {
  auto registry = load(file_);
  // Lines this reader does not understand would be lost by a rewrite.
  if (!registry || !registry->understood()) return false;
  if (!registry->set_string_value(key, value_name, value)) return false;
  return replace_file(file_, registry->text());
}

}  // namespace rt
