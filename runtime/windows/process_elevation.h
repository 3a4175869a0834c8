// Whether this process runs with an administrator's full token. Under User Account Control an
// administrator's programs start with a limited token unless started "as administrator".
#pragma once

namespace rt::windows {

enum class Elevation { elevated, limited, unknown };

// From the process token (TokenElevation); unknown when Windows does not answer.
Elevation this_process_elevation();

}  // namespace rt::windows
