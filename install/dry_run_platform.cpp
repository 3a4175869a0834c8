#include "install/dry_run_platform.h"

namespace install {

bool DryRunPlatform::copy_file(std::string_view from, std::string_view to,
                               bool /*fail_if_exists*/) {
  report_("would copy: " + std::string(from) + " -> " + std::string(to));
  return true;
}

// Attributes are only ever cleared on the temporary copy just before it is deleted; the
// deletion is what the report names.
bool DryRunPlatform::set_file_attributes(std::string_view /*path*/, unsigned /*attributes*/) {
  return true;
}

bool DryRunPlatform::delete_file(std::string_view path) {
  report_("would delete: " + std::string(path));
  return true;
}

bool DryRunPlatform::write_file(std::string_view path, std::string_view /*content*/) {
  report_("would write: " + std::string(path));
  return true;
}

bool DryRunPlatform::create_new_file(std::string_view path) {
  if (real_.file_exists(path)) return false;
  report_("would create: " + std::string(path));
  return true;
}

bool DryRunPlatform::restart_sql_server(std::string_view instance,
                                        const std::function<void()>& /*waiting*/) {
  report_("would restart the SQL Server service" +
          (instance.empty() ? std::string() : " of the instance " + std::string(instance)));
  return true;
}

}  // namespace install
