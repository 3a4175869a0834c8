// Windows-style paths on a POSIX machine. A drive letter ("c:", "D:") stands for one
// directory, the drive root; "\" and "/" both separate. So with the root "/srv/drives",
// "c:\qm.tmp" names "/srv/drives/qm.tmp". Paths without a drive letter are only given
// "/" separators.
#pragma once

#include <string>
#include <string_view>

namespace rt {

// The drive root: DBINSTALL_DRIVE_ROOT when set and not empty, else "/".
std::string drive_root_from_environment();

std::string map_windows_path(std::string_view path, std::string_view drive_root);

}  // namespace rt
