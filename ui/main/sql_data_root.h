// Where SQL Server 2005 and later keep their data folder root: not under the MSSQLServer
// key older servers use, but under the key of each instance.
#pragma once

#include <optional>
#include <string>

#include "runtime/registry.h"

namespace ui {

// The SQLDataRoot under "...\Microsoft SQL Server\<instance id>\Setup" of the instance the
// server field starts with (chosen_instance). Nothing when there is no instance or no value.
std::optional<std::string> instance_data_root(rt::Registry& registry);

}  // namespace ui
