#include "standin/server/token_writer.h"

#include <algorithm>
#include <limits>

#include "standin/server/byte_writer.h"
#include "standin/server/collation.h"
#include "standin/server/fixed_types.h"
#include "standin/server/utf16.h"

namespace standin::tds {
namespace {

constexpr std::uint8_t kTokenReturnStatus = 0x79;
constexpr std::uint8_t kTokenColMetadata = 0x81;
constexpr std::uint8_t kTokenError = 0xAA;
constexpr std::uint8_t kTokenInfo = 0xAB;
constexpr std::uint8_t kTokenReturnValue = 0xAC;
constexpr std::uint8_t kTokenLoginAck = 0xAD;
constexpr std::uint8_t kTokenFeatureExtAck = 0xAE;
constexpr std::uint8_t kTokenRow = 0xD1;
constexpr std::uint8_t kTokenEnvChange = 0xE3;
constexpr std::uint8_t kTokenSspi = 0xED;

constexpr std::uint8_t kTypeIntN = 0x26;
constexpr std::uint8_t kTypeNVarChar = 0xE7;
constexpr std::uint16_t kColumnNullable = 0x0001;
constexpr int kMaxNVarCharChars = 4000;  // beyond this a column is NVARCHAR(MAX)
constexpr std::size_t kPlpChunkBytes = 8000;
constexpr std::uint64_t kPlpNull = 0xFFFFFFFFFFFFFFFFull;

void put_utf16(ByteWriter& w, std::u16string_view text) {
  for (char16_t unit : text) w.u16le(static_cast<std::uint16_t>(unit));
}

// Cuts `text` to at most `units` code units without splitting a surrogate pair.
std::u16string_view cut(std::u16string_view text, std::size_t units) {
  if (text.size() <= units) return text;
  if (units > 0 && text[units - 1] >= 0xD800 && text[units - 1] <= 0xDBFF) --units;
  return text.substr(0, units);
}

std::optional<std::string> as_text(const Value& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
  return std::nullopt;
}

}  // namespace

void TokenWriter::b_varchar(std::string_view utf8) {
  std::u16string units = utf8_to_utf16(utf8);
  auto text = cut(units, 255);
  ByteWriter w(out_);
  w.u8(static_cast<std::uint8_t>(text.size()));
  put_utf16(w, text);
}

void TokenWriter::us_varchar(std::string_view utf8) {
  std::u16string units = utf8_to_utf16(utf8);
  auto text = cut(units, 0xFFFF);
  ByteWriter w(out_);
  w.u16le(static_cast<std::uint16_t>(text.size()));
  put_utf16(w, text);
}

void TokenWriter::env_change_text(EnvChange type, std::string_view new_value,
                                  std::string_view old_value) {
  ByteWriter w(out_);
  w.u8(kTokenEnvChange);
  std::size_t length_at = w.size();
  w.u16le(0);
  w.u8(static_cast<std::uint8_t>(type));
  b_varchar(new_value);
  b_varchar(old_value);
  w.patch_u16le(length_at, static_cast<std::uint16_t>(w.size() - length_at - 2));
}

void TokenWriter::env_change_bytes(EnvChange type, std::span<const std::uint8_t> new_value,
                                   std::span<const std::uint8_t> old_value) {
  ByteWriter w(out_);
  w.u8(kTokenEnvChange);
  w.u16le(static_cast<std::uint16_t>(1 + 1 + new_value.size() + 1 + old_value.size()));
  w.u8(static_cast<std::uint8_t>(type));
  w.u8(static_cast<std::uint8_t>(new_value.size()));
  w.bytes(new_value);
  w.u8(static_cast<std::uint8_t>(old_value.size()));
  w.bytes(old_value);
}

void TokenWriter::message(const Message& message, std::string_view server_name) {
  ByteWriter w(out_);
  w.u8(message.severity > 10 ? kTokenError : kTokenInfo);
  std::size_t length_at = w.size();
  w.u16le(0);
  w.u32le(static_cast<std::uint32_t>(message.number));
  w.u8(static_cast<std::uint8_t>(std::clamp(message.state, 0, 255)));
  w.u8(static_cast<std::uint8_t>(std::clamp(message.severity, 0, 255)));
  // The whole token must fit its 16-bit length; very long texts are cut.
  std::u16string units = utf8_to_utf16(message.text);
  auto text = cut(units, 30000);
  w.u16le(static_cast<std::uint16_t>(text.size()));
  put_utf16(w, text);
  b_varchar(server_name);
  b_varchar(message.procedure);
  if (has_long_line_numbers(version_)) {
    w.u32le(static_cast<std::uint32_t>(message.line));
  } else {
    w.u16le(static_cast<std::uint16_t>(message.line));
  }
  w.patch_u16le(length_at, static_cast<std::uint16_t>(w.size() - length_at - 2));
}

void TokenWriter::login_ack(const ServerVersion& server_version) {
  ByteWriter w(out_);
  w.u8(kTokenLoginAck);
  std::size_t length_at = w.size();
  w.u16le(0);
  w.u8(1);  // SQL_TSQL
  w.u32be(static_cast<std::uint32_t>(version_));
  b_varchar("Microsoft SQL Server");
  w.u8(server_version.major);
  w.u8(server_version.minor);
  w.u16be(server_version.build);
  w.patch_u16le(length_at, static_cast<std::uint16_t>(w.size() - length_at - 2));
}

void TokenWriter::sspi(std::span<const std::uint8_t> data) {
  ByteWriter w(out_);
  w.u8(kTokenSspi);
  w.u16le(static_cast<std::uint16_t>(data.size()));
  w.bytes(data);
}

void TokenWriter::feature_ext_ack_none() {
  out_.push_back(kTokenFeatureExtAck);
  out_.push_back(0xFF);  // no feature acknowledged
}

bool TokenWriter::nvarchar_is_plp(int max_chars) const {
  return has_plp(version_) && (max_chars <= 0 || max_chars > kMaxNVarCharChars);
}

void TokenWriter::nvarchar_type_info(int max_chars) {
  ByteWriter w(out_);
  w.u8(kTypeNVarChar);
  if (nvarchar_is_plp(max_chars)) {
    w.u16le(0xFFFF);
  } else {
    int chars = (max_chars <= 0 || max_chars > kMaxNVarCharChars) ? kMaxNVarCharChars : max_chars;
    w.u16le(static_cast<std::uint16_t>(chars * 2));
  }
  if (has_collations(version_)) w.bytes(kServerCollation.bytes());
}

void TokenWriter::column_metadata(const std::vector<Column>& columns) {
  ByteWriter w(out_);
  w.u8(kTokenColMetadata);
  w.u16le(static_cast<std::uint16_t>(columns.size()));
  for (const Column& column : columns) {
    if (has_long_user_types(version_)) {
      w.u32le(0);
    } else {
      w.u16le(0);
    }
    w.u16le(column.nullable ? kColumnNullable : 0);
    if (is_fixed_type(column.type)) {
      fixed_type_info(w, column, version_);
    } else if (column.type == Column::Type::Int) {
      w.u8(kTypeIntN);
      w.u8(4);
    } else {
      nvarchar_type_info(column.max_chars);
    }
    b_varchar(column.name);
  }
}

void TokenWriter::row(const std::vector<Column>& columns, const std::vector<Value>& values) {
  ByteWriter w(out_);
  w.u8(kTokenRow);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const Column& column = columns[i];
    const Value null_value;
    const Value& value = i < values.size() ? values[i] : null_value;
    if (is_fixed_type(column.type)) {
      fixed_value(w, column, value);
      continue;
    }
    if (column.type == Column::Type::Int) {
      auto number = whole_number(value);
      if (!number && !column.nullable) number = 0;
      if (!number) {
        w.u8(0);
      } else {
        w.u8(4);
        w.u32le(static_cast<std::uint32_t>(static_cast<std::int32_t>(*number)));
      }
      continue;
    }
    auto text = as_text(value);
    if (!text && !column.nullable) text = std::string();
    nvarchar_value(column.max_chars, text);
  }
}

void TokenWriter::nvarchar_value(int max_chars, const std::optional<std::string>& text) {
  ByteWriter w(out_);
  std::u16string units = text ? utf8_to_utf16(*text) : std::u16string();
  if (nvarchar_is_plp(max_chars)) {
    if (!text) {
      w.u64le(kPlpNull);
      return;
    }
    w.u64le(units.size() * 2);
    for (std::size_t at = 0; at < units.size(); at += kPlpChunkBytes / 2) {
      auto chunk = std::u16string_view(units).substr(at, kPlpChunkBytes / 2);
      w.u32le(static_cast<std::uint32_t>(chunk.size() * 2));
      put_utf16(w, chunk);
    }
    w.u32le(0);  // PLP terminator
    return;
  }
  if (!text) {
    w.u16le(0xFFFF);
    return;
  }
  if (max_chars <= 0 || max_chars > kMaxNVarCharChars) max_chars = kMaxNVarCharChars;
  auto fitted = cut(units, static_cast<std::size_t>(max_chars));
  w.u16le(static_cast<std::uint16_t>(fitted.size() * 2));
  put_utf16(w, fitted);
}

void TokenWriter::done(DoneToken token, std::uint16_t status, std::uint16_t current_command,
                       std::uint64_t row_count) {
  ByteWriter w(out_);
  w.u8(static_cast<std::uint8_t>(token));
  w.u16le(status);
  w.u16le(current_command);
  if (has_long_row_counts(version_)) {
    w.u64le(row_count);
  } else {
    w.u32le(static_cast<std::uint32_t>(
        std::min<std::uint64_t>(row_count, std::numeric_limits<std::uint32_t>::max())));
  }
}

void TokenWriter::return_status(std::int32_t status) {
  ByteWriter w(out_);
  w.u8(kTokenReturnStatus);
  w.u32le(static_cast<std::uint32_t>(status));
}

void TokenWriter::return_value_head(std::uint16_t ordinal, std::string_view name) {
  ByteWriter w(out_);
  w.u8(kTokenReturnValue);
  w.u16le(ordinal);
  b_varchar(name);
  w.u8(0x01);  // an output parameter
  if (has_long_user_types(version_)) {
    w.u32le(0);
  } else {
    w.u16le(0);
  }
  w.u16le(kColumnNullable);
}

void TokenWriter::return_value(std::uint16_t ordinal, std::string_view name, const Value& value) {
  return_value_head(ordinal, name);
  ByteWriter w(out_);
  if (const auto* number = std::get_if<std::int64_t>(&value)) {
    bool small = *number >= std::numeric_limits<std::int32_t>::min() &&
                 *number <= std::numeric_limits<std::int32_t>::max();
    std::uint8_t width = small ? 4 : 8;
    w.u8(kTypeIntN);
    w.u8(width);
    w.u8(width);
    if (small) {
      w.u32le(static_cast<std::uint32_t>(static_cast<std::int32_t>(*number)));
    } else {
      w.u64le(static_cast<std::uint64_t>(*number));
    }
    return;
  }
  if (std::holds_alternative<Bytes>(value)) {
    Column column;
    column.type = Column::Type::VarBinary;
    column.max_chars = 8000;
    fixed_type_info(w, column, version_);
    fixed_value(w, column, value);
    return;
  }
  const auto* text = std::get_if<std::string>(&value);
  int max_chars = text && utf8_to_utf16(*text).size() > kMaxNVarCharChars ? 0 : kMaxNVarCharChars;
  nvarchar_type_info(max_chars);
  nvarchar_value(max_chars, text ? std::optional<std::string>(*text) : std::nullopt);
}

void TokenWriter::return_value_raw(std::uint16_t ordinal, std::string_view name,
                                   std::span<const std::uint8_t> type_info,
                                   std::span<const std::uint8_t> value) {
  return_value_head(ordinal, name);
  ByteWriter w(out_);
  w.bytes(type_info);
  w.bytes(value);
}

}  // namespace standin::tds
