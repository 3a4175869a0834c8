#include "runtime/windows/service_restart.h"

#include <windows.h>

#include <thread>
#include <vector>

#include "runtime/strings.h"
#include "runtime/windows/system_message.h"
#include "runtime/windows/wide_text.h"

namespace rt::windows {
namespace {

class ServiceHandle {
 public:
  explicit ServiceHandle(SC_HANDLE handle) : handle_(handle) {}
  ~ServiceHandle() {
    if (handle_ != nullptr) CloseServiceHandle(handle_);
  }
  ServiceHandle(const ServiceHandle&) = delete;
  ServiceHandle& operator=(const ServiceHandle&) = delete;
  SC_HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  SC_HANDLE handle_;
};

std::string failure(std::string_view what, std::string_view service) {
  return std::string(what) + " " + std::string(service) + ": " + system_message(GetLastError());
}

// Waits until the service is in `wanted`; false (with the reason) when it ends in another
// state or takes longer than `limit`.
bool wait_for_state(SC_HANDLE service, DWORD wanted, std::string_view name,
                    std::chrono::seconds limit, const std::function<void()>& waiting,
                    std::string& error) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(service, &status)) {
      error = failure("QueryServiceStatus", name);
      return false;
    }
    if (status.dwCurrentState == wanted) return true;
    const bool pending = status.dwCurrentState == SERVICE_START_PENDING ||
                         status.dwCurrentState == SERVICE_STOP_PENDING;
    if (!pending && wanted == SERVICE_RUNNING && status.dwCurrentState == SERVICE_STOPPED) {
      error = "the service " + std::string(name) + " stopped again while starting (exit code " +
              std::to_string(status.dwWin32ExitCode) + ")";
      return false;
    }
    if (std::chrono::steady_clock::now() >= until) {
      error = "the service " + std::string(name) + " did not " +
              (wanted == SERVICE_RUNNING ? "start" : "stop") + " within " +
              std::to_string(limit.count()) + " s";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    if (waiting) waiting();
  }
}

bool stop_and_wait(SC_HANDLE service, std::string_view name, std::chrono::seconds limit,
                   const std::function<void()>& waiting, std::string& error) {
  SERVICE_STATUS status{};
  if (!ControlService(service, SERVICE_CONTROL_STOP, &status) &&
      GetLastError() != ERROR_SERVICE_NOT_ACTIVE) {
    error = failure("ControlService", name);
    return false;
  }
  return wait_for_state(service, SERVICE_STOPPED, name, limit, waiting, error);
}

// The names of the running services that depend on `service`, in the order to stop them.
std::vector<std::wstring> active_dependents(SC_HANDLE service) {
  DWORD needed = 0, count = 0;
  if (EnumDependentServicesW(service, SERVICE_ACTIVE, nullptr, 0, &needed, &count) ||
      GetLastError() != ERROR_MORE_DATA)
    return {};
  std::vector<unsigned char> buffer(needed);
  auto* entries = reinterpret_cast<ENUM_SERVICE_STATUSW*>(buffer.data());
  if (!EnumDependentServicesW(service, SERVICE_ACTIVE, entries, needed, &needed, &count)) return {};
  std::vector<std::wstring> names;
  for (DWORD i = 0; i < count; ++i) names.emplace_back(entries[i].lpServiceName);
  return names;
}

}  // namespace

std::string sql_server_service_name(std::string_view instance) {
  if (instance.empty() || equal_ignoring_ascii_case(instance, "MSSQLSERVER")) return "MSSQLSERVER";
  return "MSSQL$" + std::string(instance);
}

std::string restart_service(std::string_view name, std::chrono::seconds limit,
                            const std::function<void()>& waiting) {
  ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) return failure("OpenSCManager", name);
  constexpr DWORD kAccess =
      SERVICE_STOP | SERVICE_START | SERVICE_QUERY_STATUS | SERVICE_ENUMERATE_DEPENDENTS;
  ServiceHandle service(OpenServiceW(manager.get(), wide(name).c_str(), kAccess));
  if (!service) return failure("OpenService", name);

  std::string error;
  // SQL Server Agent and the like would keep the service from stopping.
  const std::vector<std::wstring> dependents = active_dependents(service.get());
  for (const std::wstring& dependent : dependents) {
    ServiceHandle handle(OpenServiceW(manager.get(), dependent.c_str(),
                                      SERVICE_STOP | SERVICE_START | SERVICE_QUERY_STATUS));
    if (!handle) return failure("OpenService", narrow(dependent));
    if (!stop_and_wait(handle.get(), narrow(dependent), limit, waiting, error)) return error;
  }
  if (!stop_and_wait(service.get(), name, limit, waiting, error)) return error;
  if (!StartServiceW(service.get(), 0, nullptr)) return failure("StartService", name);
  if (!wait_for_state(service.get(), SERVICE_RUNNING, name, limit, waiting, error)) return error;
  // Started again in the reverse order of their stop; one that does not start is no reason to
  // stop the installation, which needs only SQL Server itself.
  for (auto it = dependents.rbegin(); it != dependents.rend(); ++it) {
    ServiceHandle handle(OpenServiceW(manager.get(), it->c_str(), SERVICE_START));
    if (handle) StartServiceW(handle.get(), 0, nullptr);
  }
  return {};
}

}  // namespace rt::windows
