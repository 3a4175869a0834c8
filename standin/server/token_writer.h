// Encodes the server's TDS tokens for one negotiated version into a byte buffer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "standin/engine/engine.h"
#include "standin/server/tds_version.h"

namespace standin::tds {

namespace done_status {
inline constexpr std::uint16_t kFinal = 0x0000;
inline constexpr std::uint16_t kMore = 0x0001;
inline constexpr std::uint16_t kError = 0x0002;
inline constexpr std::uint16_t kCount = 0x0010;
inline constexpr std::uint16_t kAttention = 0x0020;
}  // namespace done_status

enum class DoneToken : std::uint8_t { Done = 0xFD, DoneProc = 0xFE, DoneInProc = 0xFF };

enum class EnvChange : std::uint8_t {
  Database = 1,
  Language = 2,
  PacketSize = 4,
  SqlCollation = 7,
  BeginTransaction = 8,
  CommitTransaction = 9,
  RollbackTransaction = 10,
  ResetConnectionAck = 18,
};

// The server's program version, as LOGINACK and PRELOGIN carry it.
struct ServerVersion {
  std::uint8_t major = 15;
  std::uint8_t minor = 0;
  std::uint16_t build = 2000;
};

class TokenWriter {
 public:
  TokenWriter(TdsVersion version, std::vector<std::uint8_t>& out) : version_(version), out_(out) {}

  TdsVersion version() const { return version_; }

  void env_change_text(EnvChange type, std::string_view new_value, std::string_view old_value);
  void env_change_bytes(EnvChange type, std::span<const std::uint8_t> new_value,
                        std::span<const std::uint8_t> old_value);
  // ERROR when the severity is above 10, INFO otherwise.
  void message(const Message& message, std::string_view server_name);
  void login_ack(const ServerVersion& server_version);
  void feature_ext_ack_none();
  // SSPI: the server's step of Windows authentication (an NTLM CHALLENGE).
  void sspi(std::span<const std::uint8_t> data);
  void column_metadata(const std::vector<Column>& columns);
  void row(const std::vector<Column>& columns, const std::vector<Value>& values);
  void done(DoneToken token, std::uint16_t status, std::uint16_t current_command,
            std::uint64_t row_count);
  void return_status(std::int32_t status);
  // RETURNVALUE: an INTN for integers, an NVARCHAR for texts and NULL.
  void return_value(std::uint16_t ordinal, std::string_view name, const Value& value);
  // RETURNVALUE with a parameter's own TYPE_INFO and value bytes as the request sent them.
  void return_value_raw(std::uint16_t ordinal, std::string_view name,
                        std::span<const std::uint8_t> type_info,
                        std::span<const std::uint8_t> value);

 private:
  void b_varchar(std::string_view utf8);   // 1-byte length in characters, up to 255
  void us_varchar(std::string_view utf8);  // 2-byte length in characters
  void return_value_head(std::uint16_t ordinal, std::string_view name);
  void nvarchar_type_info(int max_chars);
  void nvarchar_value(int max_chars, const std::optional<std::string>& text);
  bool nvarchar_is_plp(int max_chars) const;

  TdsVersion version_;
  std::vector<std::uint8_t>& out_;
};

}  // namespace standin::tds
