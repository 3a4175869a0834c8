// TYPE_INFO and values of the column types beyond int and nvarchar that result sets use:
// tinyint, smallint, bigint (INTN), bit (BITN), numeric (NUMERICN), uniqueidentifier (GUIDN),
// datetime (DATETIMN), char (BIGCHAR) and varbinary (BIGVARBINARY).
#pragma once

#include <cstdint>
#include <optional>

#include "standin/engine/engine.h"
#include "standin/server/byte_writer.h"
#include "standin/server/tds_version.h"

namespace standin::tds {

// Whether the column is one of these (int and nvarchar are the token writer's own).
bool is_fixed_type(Column::Type type);
void fixed_type_info(ByteWriter& w, const Column& column, TdsVersion version);
// A value that does not fit its type (a text where a number goes, say) is sent as NULL, or
// as the type's zero when the column is not nullable.
void fixed_value(ByteWriter& w, const Column& column, const Value& value);

// The whole number a value of a number column holds: a number, or a text of one (blanks
// around it allowed); nullopt for anything else.
std::optional<std::int64_t> whole_number(const Value& value);

}  // namespace standin::tds
