#include "cli/watched_registry.h"

namespace cli {

bool WatchedRegistry::write(std::string_view key, std::string_view value_name,
                            std::string_view value) {
  const std::string name = std::string(key) + "\\" + std::string(value_name);
  if (dry_run_report_) {
    dry_run_report_("would write registry: " + name + " = " + std::string(value));
    return true;
  }
  const bool written = real_.write(key, value_name, value);
  if (!written) failed_writes_.push_back(name);
  return written;
}

}  // namespace cli
