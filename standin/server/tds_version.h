// TDS protocol versions, as LOGINACK reports them. The values grow with the version, so they
// compare in order.
#pragma once

#include <cstdint>

namespace standin::tds {

enum class TdsVersion : std::uint32_t {
  V7_0 = 0x07000000,
  V7_1 = 0x71000001,
  V7_2 = 0x72090002,
  V7_3A = 0x730A0003,
  V7_3B = 0x730B0003,
  V7_4 = 0x74000004,
};

inline bool at_least(TdsVersion version, TdsVersion minimum) {
  return static_cast<std::uint32_t>(version) >= static_cast<std::uint32_t>(minimum);
}

// The version both sides speak: the client's (from LOGIN7), capped at the server's own (7.2 for
// SQL Server 2005, 7.3 for 2008, 7.4 from 2012). Throws ProtocolError for versions before 7.0
// (earlier logins use another packet altogether).
TdsVersion negotiate_version(std::uint32_t client_version,
                             TdsVersion server_version = TdsVersion::V7_4);

// Pieces of the wire format that changed between versions.
inline bool has_collations(TdsVersion v) { return at_least(v, TdsVersion::V7_1); }
inline bool has_all_headers(TdsVersion v) { return at_least(v, TdsVersion::V7_2); }
inline bool has_long_row_counts(TdsVersion v) { return at_least(v, TdsVersion::V7_2); }
inline bool has_long_line_numbers(TdsVersion v) { return at_least(v, TdsVersion::V7_2); }
inline bool has_long_user_types(TdsVersion v) { return at_least(v, TdsVersion::V7_2); }
inline bool has_plp(TdsVersion v) { return at_least(v, TdsVersion::V7_2); }

}  // namespace standin::tds
