#include "standin/server/fixed_types.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>

#include "standin/server/collation.h"

namespace standin::tds {

namespace {

constexpr std::uint8_t kTypeGuidN = 0x24;
constexpr std::uint8_t kTypeIntN = 0x26;
constexpr std::uint8_t kTypeBitN = 0x68;
constexpr std::uint8_t kTypeNumericN = 0x6C;
constexpr std::uint8_t kTypeDateTimeN = 0x6F;
constexpr std::uint8_t kTypeBigVarBinary = 0xA5;
constexpr std::uint8_t kTypeBigChar = 0xAF;
constexpr std::uint16_t kNullLength = 0xFFFF;

using Type = Column::Type;

int int_width(Type type) {
  switch (type) {
    case Type::TinyInt:
      return 1;
    case Type::SmallInt:
      return 2;
    case Type::BigInt:
      return 8;
    default:
      return 4;
  }
}

// Bytes a numeric of this precision takes, its sign byte included.
int numeric_width(int precision) {
  if (precision <= 9) return 5;
  if (precision <= 19) return 9;
  if (precision <= 28) return 13;
  return 17;
}

// "6F9619FF-8B86-D011-B42D-00C04FC964FF" as SQL Server stores it: the first three groups
// little-endian, the rest as written.
std::optional<std::array<std::uint8_t, 16>> guid_bytes(const std::string& text) {
  std::string hex;
  for (char c : text)
    if (c != '-') hex.push_back(c);
  if (hex.size() != 32 || text.size() != 36) return std::nullopt;
  std::array<std::uint8_t, 16> raw{};
  for (std::size_t i = 0; i < 16; ++i) {
    unsigned byte = 0;
    auto [end, ec] = std::from_chars(hex.data() + 2 * i, hex.data() + 2 * i + 2, byte, 16);
    if (ec != std::errc{} || end != hex.data() + 2 * i + 2) return std::nullopt;
    raw[i] = static_cast<std::uint8_t>(byte);
  }
  std::array<std::uint8_t, 16> out = raw;
  for (int i = 0; i < 4; ++i) out[i] = raw[3 - i];
  out[4] = raw[5];
  out[5] = raw[4];
  out[6] = raw[7];
  out[7] = raw[6];
  return out;
}

// Days since 1900-01-01 (civil calendar).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// "2019-09-24 13:48:23.000" as datetime's days and 1/300 second ticks.
std::optional<std::pair<std::int32_t, std::uint32_t>> datetime_parts(const std::string& text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millis = 0;
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d.%d", &year, &month, &day, &hour, &minute,
                  &second, &millis) < 3)
    return std::nullopt;
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1753 || year > 9999)
    return std::nullopt;
  std::int64_t days =
      days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
      days_from_civil(1900, 1, 1);
  std::int64_t ms = ((hour * 60LL + minute) * 60LL + second) * 1000LL + millis;
  return std::make_pair(static_cast<std::int32_t>(days),
                        static_cast<std::uint32_t>((ms * 300 + 500) / 1000));
}

}  // namespace

std::optional<std::int64_t> whole_number(const Value& value) {
  if (const auto* number = std::get_if<std::int64_t>(&value)) return *number;
  if (const auto* text = std::get_if<std::string>(&value)) {
    const char* first = text->data();
    const char* last = first + text->size();
    while (first < last && *first == ' ') ++first;
    while (last > first && last[-1] == ' ') --last;
    std::int64_t parsed = 0;
    auto [end, ec] = std::from_chars(first, last, parsed);
    if (ec == std::errc{} && end == last && first != last) return parsed;
  }
  return std::nullopt;
}

bool is_fixed_type(Type type) { return type != Type::Int && type != Type::NVarChar; }

void fixed_type_info(ByteWriter& w, const Column& column, TdsVersion version) {
  switch (column.type) {
    case Type::TinyInt:
    case Type::SmallInt:
    case Type::BigInt:
    case Type::Int:
      w.u8(kTypeIntN);
      w.u8(static_cast<std::uint8_t>(int_width(column.type)));
      return;
    case Type::Bit:
      w.u8(kTypeBitN);
      w.u8(1);
      return;
    case Type::Numeric:
      w.u8(kTypeNumericN);
      w.u8(static_cast<std::uint8_t>(numeric_width(column.precision)));
      w.u8(static_cast<std::uint8_t>(column.precision));
      w.u8(0);  // scale
      return;
    case Type::UniqueIdentifier:
      w.u8(kTypeGuidN);
      w.u8(16);
      return;
    case Type::DateTime:
      w.u8(kTypeDateTimeN);
      w.u8(8);
      return;
    case Type::Char:
      w.u8(kTypeBigChar);
      w.u16le(static_cast<std::uint16_t>(std::max(1, column.max_chars)));
      if (has_collations(version)) w.bytes(kServerCollation.bytes());
      return;
    case Type::VarBinary:
      w.u8(kTypeBigVarBinary);
      w.u16le(static_cast<std::uint16_t>(std::clamp(column.max_chars, 1, 8000)));
      return;
    case Type::NVarChar:
      return;
  }
}

void fixed_value(ByteWriter& w, const Column& column, const Value& value) {
  bool null = std::holds_alternative<std::monostate>(value);
  switch (column.type) {
    case Type::TinyInt:
    case Type::SmallInt:
    case Type::BigInt:
    case Type::Int:
    case Type::Bit:
    case Type::Numeric: {
      auto number = null ? std::nullopt : whole_number(value);
      if (!number && !column.nullable) number = 0;
      if (!number) {
        w.u8(0);
        return;
      }
      if (column.type == Type::Bit) {
        w.u8(1);
        w.u8(*number != 0 ? 1 : 0);
      } else if (column.type == Type::Numeric) {
        int width = numeric_width(column.precision);
        w.u8(static_cast<std::uint8_t>(width));
        w.u8(*number < 0 ? 0 : 1);
        std::uint64_t magnitude = *number < 0 ? 0 - static_cast<std::uint64_t>(*number)
                                              : static_cast<std::uint64_t>(*number);
        for (int i = 0; i < width - 1; ++i)
          w.u8(i < 8 ? static_cast<std::uint8_t>(magnitude >> (8 * i)) : 0);
      } else {
        int width = int_width(column.type);
        w.u8(static_cast<std::uint8_t>(width));
        for (int i = 0; i < width; ++i)
          w.u8(static_cast<std::uint8_t>(static_cast<std::uint64_t>(*number) >> (8 * i)));
      }
      return;
    }
    case Type::UniqueIdentifier: {
      const auto* text = std::get_if<std::string>(&value);
      auto bytes = text ? guid_bytes(*text) : std::nullopt;
      if (!bytes && !column.nullable) bytes = std::array<std::uint8_t, 16>{};
      if (!bytes) {
        w.u8(0);
        return;
      }
      w.u8(16);
      w.bytes(*bytes);
      return;
    }
    case Type::DateTime: {
      const auto* text = std::get_if<std::string>(&value);
      auto parts = text ? datetime_parts(*text) : std::nullopt;
      if (!parts && !column.nullable) parts = std::make_pair(0, 0u);
      if (!parts) {
        w.u8(0);
        return;
      }
      w.u8(8);
      w.u32le(static_cast<std::uint32_t>(parts->first));
      w.u32le(parts->second);
      return;
    }
    case Type::Char: {
      // Single-byte text in the server's code page; the stand-in's char results are ASCII, and
      // anything else goes as '?'.
      if (null && column.nullable) {
        w.u16le(kNullLength);
        return;
      }
      std::string text;
      if (const auto* s = std::get_if<std::string>(&value)) text = *s;
      if (const auto* n = std::get_if<std::int64_t>(&value)) text = std::to_string(*n);
      std::string bytes;
      for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
          bytes.push_back(static_cast<char>(c));
        } else if ((c & 0xC0) != 0x80) {
          bytes.push_back('?');
        }
      }
      auto width = static_cast<std::size_t>(std::max(1, column.max_chars));
      bytes.resize(width, ' ');
      w.u16le(static_cast<std::uint16_t>(bytes.size()));
      for (char c : bytes) w.u8(static_cast<std::uint8_t>(c));
      return;
    }
    case Type::VarBinary: {
      const auto* bytes = std::get_if<Bytes>(&value);
      const auto* text = std::get_if<std::string>(&value);
      if (!bytes && !text) {
        w.u16le(column.nullable ? kNullLength : 0);
        return;
      }
      const std::string& data = bytes ? bytes->data : *text;
      std::size_t size = std::min<std::size_t>(
          data.size(), static_cast<std::size_t>(std::clamp(column.max_chars, 1, 8000)));
      w.u16le(static_cast<std::uint16_t>(size));
      for (std::size_t i = 0; i < size; ++i) w.u8(static_cast<std::uint8_t>(data[i]));
      return;
    }
    case Type::NVarChar:
      return;
  }
}

}  // namespace standin::tds
