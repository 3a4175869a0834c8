#include "runtime/windows/windows_platform.h"

#include <windows.h>

#include <vector>

#include "runtime/windows/service_restart.h"
#include "runtime/windows/system_message.h"
#include "runtime/windows/wide_text.h"

namespace rt {
namespace {

using windows::narrow;
using windows::wide;

bool is_file(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

bool WindowsPlatform::fail(std::string_view path) {
  const DWORD error = GetLastError();
  last_error_ = std::string(path) + ": " + windows::system_message(error);
  return false;
}

std::string WindowsPlatform::current_directory() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0) {
      fail(".");
      return {};
    }
    // A longer directory gives the size it needs, its terminating NUL included.
    if (length < buffer.size()) return narrow(std::wstring_view(buffer.data(), length));
    buffer.resize(length);
  }
}

std::string WindowsPlatform::computer_name() {
  std::vector<wchar_t> buffer(MAX_COMPUTERNAME_LENGTH + 1);
  DWORD length = static_cast<DWORD>(buffer.size());
  if (!GetComputerNameW(buffer.data(), &length)) {
    if (GetLastError() != ERROR_BUFFER_OVERFLOW) return {};
    buffer.resize(length);
    if (!GetComputerNameW(buffer.data(), &length)) return {};
  }
  return narrow(std::wstring_view(buffer.data(), length));
}

bool WindowsPlatform::file_exists(std::string_view path) { return is_file(wide(path)); }

bool WindowsPlatform::copy_file(std::string_view from, std::string_view to, bool fail_if_exists) {
  return copy_file_reporting(from, to, fail_if_exists, {});
}

// CopyFileExW's progress routine: hands the bytes copied and the size on, and goes on.
static DWORD CALLBACK copy_progress_routine(LARGE_INTEGER size, LARGE_INTEGER copied, LARGE_INTEGER,
                                            LARGE_INTEGER, DWORD, DWORD, HANDLE, HANDLE,
                                            LPVOID data) {
  const auto& progress = *static_cast<const Platform::CopyProgress*>(data);
  progress(static_cast<std::uint64_t>(copied.QuadPart), static_cast<std::uint64_t>(size.QuadPart));
  return PROGRESS_CONTINUE;
}

bool WindowsPlatform::copy_file_reporting(std::string_view from, std::string_view to,
                                          bool fail_if_exists, const CopyProgress& progress) {
  const std::wstring source = wide(from);
  const DWORD flags = fail_if_exists ? COPY_FILE_FAIL_IF_EXISTS : 0;
  if (CopyFileExW(source.c_str(), wide(to).c_str(), progress ? copy_progress_routine : nullptr,
                  progress ? const_cast<Platform::CopyProgress*>(&progress) : nullptr, nullptr,
                  flags))
    return true;
  // The call does not say which side failed: a missing source is the likelier story.
  const DWORD error = GetLastError();
  const bool source_missing = !is_file(source);
  SetLastError(error);
  return fail(source_missing ? from : to);
}

bool WindowsPlatform::set_file_attributes(std::string_view path, unsigned attributes) {
  // No attributes at all is spelled FILE_ATTRIBUTE_NORMAL.
  const DWORD value = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  if (SetFileAttributesW(wide(path).c_str(), value)) return true;
  return fail(path);
}

bool WindowsPlatform::delete_file(std::string_view path) {
  if (DeleteFileW(wide(path).c_str())) return true;
  return fail(path);
}

std::vector<std::string> WindowsPlatform::file_names(std::string_view folder) {
  std::vector<std::string> names;
  std::wstring pattern = wide(folder);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    fail(folder);
    return names;
  }
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      names.push_back(narrow(found.cFileName));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

std::optional<std::uint64_t> WindowsPlatform::file_size(std::string_view path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return std::nullopt;
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Flushed to the disk before it returns: the file may have to tell a later run, after the
// machine itself went down, where an old database was copied.
bool WindowsPlatform::write_file(std::string_view path, std::string_view content) {
  HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail(path);
  bool ok = true;
  while (ok && !content.empty()) {
    DWORD written = 0;
    ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
         written > 0;
    if (ok) content.remove_prefix(written);
  }
  ok = ok && FlushFileBuffers(file);
  if (!ok) fail(path);
  CloseHandle(file);
  return ok;
}

// CREATE_NEW: the system refuses the name when it exists, in one step.
bool WindowsPlatform::create_new_file(std::string_view path) {
  HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail(path);
  CloseHandle(file);
  return true;
}

bool WindowsPlatform::restart_sql_server(std::string_view instance,
                                         const std::function<void()>& waiting) {
  // SQL Server may take a while to stop (a checkpoint) and to recover its databases.
  last_error_ = windows::restart_service(windows::sql_server_service_name(instance),
                                         std::chrono::seconds(120), waiting);
  return last_error_.empty();
}

}  // namespace rt
