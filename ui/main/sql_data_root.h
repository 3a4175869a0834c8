// Where SQL Server 2005 and later keep their data folder root: not under the MSSQLServer
// key older servers use, but under the key of each instance.
#pragma once

#include <optional>
#include <string>

#include "runtime/registry.h"

namespace ui {

// The SQLDataRoot under "...\Microsoft SQL Server\<instance id>\Setup", where the instance id
// is the data of a value under "...\Microsoft SQL Server\Instance Names\SQL": the default
// instance MSSQLSERVER, else the only instance there is. Nothing when there is no instance,
// several without a default, or no value.
std::optional<std::string> instance_data_root(rt::Registry& registry);

}  // namespace ui
