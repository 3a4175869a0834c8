#include "standin/server/rpc_parameter.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "standin/server/collation.h"
#include "standin/server/utf16.h"

namespace standin::tds {
namespace {

enum class Framing { Fixed, ByteLength, UShortLength, LongLength, Plp };

struct TypeInfo {
  std::uint8_t type = 0;
  Framing framing = Framing::Fixed;
  std::size_t fixed_size = 0;
  std::uint8_t scale = 0;
  Collation collation = kServerCollation;
};

// Type tokens, by the way their values are framed.
enum : std::uint8_t {
  kNull = 0x1F,
  kInt1 = 0x30,
  kBit = 0x32,
  kInt2 = 0x34,
  kInt4 = 0x38,
  kDateTim4 = 0x3A,
  kFlt4 = 0x3B,
  kMoney = 0x3C,
  kDateTime = 0x3D,
  kFlt8 = 0x3E,
  kMoney4 = 0x7A,
  kInt8 = 0x7F,
  kGuid = 0x24,
  kIntN = 0x26,
  kBitN = 0x68,
  kFltN = 0x6D,
  kMoneyN = 0x6E,
  kDateTimN = 0x6F,
  kChar = 0x2F,
  kVarChar = 0x27,
  kBinary = 0x2D,
  kVarBinary = 0x25,
  kDecimal = 0x37,
  kNumeric = 0x3F,
  kDecimalN = 0x6A,
  kNumericN = 0x6C,
  kDateN = 0x28,
  kTimeN = 0x29,
  kDateTime2N = 0x2A,
  kDateTimeOffsetN = 0x2B,
  kBigVarBinary = 0xA5,
  kBigBinary = 0xAD,
  kBigVarChar = 0xA7,
  kBigChar = 0xAF,
  kNVarChar = 0xE7,
  kNChar = 0xEF,
  kText = 0x23,
  kNText = 0x63,
  kImage = 0x22,
};

constexpr std::uint8_t kStatusByRef = 0x01;
constexpr std::uint8_t kStatusEncrypted = 0x08;

std::string describe(int ordinal, const std::string& name, std::uint8_t type, const char* what) {
  char text[160];
  std::snprintf(text, sizeof text, "Parameter %d (\"%s\"): Data type 0x%02X %s", ordinal,
                name.c_str(), type, what);
  return std::string(
             "The incoming tabular data stream (TDS) remote procedure call (RPC) protocol stream "
             "is incorrect. ") +
         text;
}

TypeInfo read_type_info(ByteReader& in, TdsVersion version, int ordinal, const std::string& name) {
  TypeInfo info;
  info.type = in.u8();
  auto with_collation = [&] {
    if (has_collations(version)) info.collation = Collation::from_bytes(in.bytes(5).first<5>());
  };
  switch (info.type) {
    case kNull:
      info.fixed_size = 0;
      break;
    case kInt1:
    case kBit:
      info.fixed_size = 1;
      break;
    case kInt2:
      info.fixed_size = 2;
      break;
    case kInt4:
    case kDateTim4:
    case kFlt4:
    case kMoney4:
      info.fixed_size = 4;
      break;
    case kMoney:
    case kDateTime:
    case kFlt8:
    case kInt8:
      info.fixed_size = 8;
      break;
    case kGuid:
    case kIntN:
    case kBitN:
    case kFltN:
    case kMoneyN:
    case kDateTimN:
    case kChar:
    case kVarChar:
    case kBinary:
    case kVarBinary:
      info.framing = Framing::ByteLength;
      in.u8();  // maximum length
      break;
    case kDecimal:
    case kNumeric:
    case kDecimalN:
    case kNumericN:
      info.framing = Framing::ByteLength;
      in.u8();  // maximum length
      in.u8();  // precision
      info.scale = in.u8();
      break;
    case kDateN:
      info.framing = Framing::ByteLength;
      break;
    case kTimeN:
    case kDateTime2N:
    case kDateTimeOffsetN:
      info.framing = Framing::ByteLength;
      info.scale = in.u8();
      break;
    case kBigVarBinary:
    case kBigBinary:
    case kBigVarChar:
    case kBigChar:
    case kNVarChar:
    case kNChar: {
      std::uint16_t max_length = in.u16le();
      info.framing =
          (max_length == 0xFFFF && has_plp(version)) ? Framing::Plp : Framing::UShortLength;
      if (info.type != kBigVarBinary && info.type != kBigBinary) with_collation();
      break;
    }
    case kText:
    case kNText:
      info.framing = Framing::LongLength;
      in.u32le();  // maximum length
      with_collation();
      break;
    case kImage:
      info.framing = Framing::LongLength;
      in.u32le();
      break;
    default:
      throw ProtocolError(describe(ordinal, name, info.type, "is unknown."), kMessageBadRpcType);
  }
  return info;
}

// The value's bytes; nullopt for NULL.
std::optional<std::vector<std::uint8_t>> read_value(ByteReader& in, const TypeInfo& info) {
  auto copy = [](std::span<const std::uint8_t> bytes) {
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  };
  switch (info.framing) {
    case Framing::Fixed:
      if (info.type == kNull) return std::nullopt;
      return copy(in.bytes(info.fixed_size));
    case Framing::ByteLength: {
      std::uint8_t length = in.u8();
      if (length == 0) return std::nullopt;
      return copy(in.bytes(length));
    }
    case Framing::UShortLength: {
      std::uint16_t length = in.u16le();
      if (length == 0xFFFF) return std::nullopt;
      return copy(in.bytes(length));
    }
    case Framing::LongLength: {
      std::uint32_t length = in.u32le();
      if (length == 0xFFFFFFFF) return std::nullopt;
      return copy(in.bytes(length));
    }
    case Framing::Plp: {
      std::uint64_t total = in.u64le();
      if (total == 0xFFFFFFFFFFFFFFFFull) return std::nullopt;
      std::vector<std::uint8_t> value;
      for (;;) {
        std::uint32_t chunk = in.u32le();
        if (chunk == 0) break;
        auto bytes = in.bytes(chunk);
        value.insert(value.end(), bytes.begin(), bytes.end());
      }
      return value;
    }
  }
  return std::nullopt;
}

std::int64_t signed_le(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) value |= std::uint64_t{bytes[i]} << (8 * i);
  if (bytes.size() < 8 && (bytes.back() & 0x80)) value |= ~std::uint64_t{0} << (8 * bytes.size());
  return static_cast<std::int64_t>(value);
}

std::string float_text(double value) {
  char text[64];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return ec == std::errc{} ? std::string(text, end) : std::string("0");
}

// A scaled integer as decimal text: 12345 with scale 2 is "123.45".
std::string scaled_text(std::string digits, bool negative, int scale) {
  if (scale > 0) {
    if (digits.size() <= static_cast<std::size_t>(scale))
      digits.insert(0, static_cast<std::size_t>(scale) + 1 - digits.size(), '0');
    digits.insert(digits.size() - static_cast<std::size_t>(scale), ".");
  }
  return negative ? "-" + digits : digits;
}

// The unsigned little-endian integer in `bytes` as decimal digits.
std::string magnitude_digits(std::vector<std::uint8_t> bytes) {
  std::string digits;
  for (;;) {
    bool zero = true;
    unsigned remainder = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) {
      unsigned current = (remainder << 8) | bytes[i];
      bytes[i] = static_cast<std::uint8_t>(current / 10);
      remainder = current % 10;
      zero = zero && bytes[i] == 0;
    }
    digits.insert(digits.begin(), static_cast<char>('0' + remainder));
    if (zero) return digits;
  }
}

std::optional<Value> convert(const TypeInfo& info, const std::vector<std::uint8_t>& bytes) {
  switch (info.type) {
    case kInt1:
      return std::int64_t{bytes[0]};  // tinyint is unsigned
    case kBit:
    case kBitN:
      return std::int64_t{bytes[0] != 0};
    case kInt2:
    case kInt4:
    case kInt8:
      return signed_le(bytes);
    case kIntN:
      if (bytes.size() == 1) return std::int64_t{bytes[0]};
      if (bytes.size() == 2 || bytes.size() == 4 || bytes.size() == 8) return signed_le(bytes);
      return std::nullopt;
    case kFlt4:
    case kFlt8:
    case kFltN:
      if (bytes.size() == 4) {
        float value;
        std::memcpy(&value, bytes.data(), 4);
        return float_text(value);
      }
      if (bytes.size() == 8) {
        double value;
        std::memcpy(&value, bytes.data(), 8);
        return float_text(value);
      }
      return std::nullopt;
    case kMoney:
    case kMoney4:
    case kMoneyN: {
      std::int64_t units;
      if (bytes.size() == 4) {
        units = signed_le(bytes);
      } else if (bytes.size() == 8) {  // the high half comes first
        std::vector<std::uint8_t> swapped(bytes.begin() + 4, bytes.end());
        swapped.insert(swapped.end(), bytes.begin(), bytes.begin() + 4);
        units = signed_le(swapped);
      } else {
        return std::nullopt;
      }
      std::uint64_t magnitude =
          units < 0 ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
      return scaled_text(std::to_string(magnitude), units < 0, 4);
    }
    case kDecimal:
    case kNumeric:
    case kDecimalN:
    case kNumericN: {
      if (bytes.size() < 2) return std::nullopt;
      std::vector<std::uint8_t> magnitude(bytes.begin() + 1, bytes.end());
      std::string digits = magnitude_digits(std::move(magnitude));
      return scaled_text(digits, bytes[0] == 0 && digits != "0", info.scale);
    }
    case kNVarChar:
    case kNChar:
    case kNText:
      return utf16le_bytes_to_utf8(bytes);
    case kBigVarChar:
    case kBigChar:
    case kText:
    case kChar:
    case kVarChar:
      return decode_code_page(bytes, info.collation);
    case kBigVarBinary:
    case kBigBinary:
    case kImage:
      return Bytes{std::string(bytes.begin(), bytes.end())};
    default:
      return std::nullopt;
  }
}

}  // namespace

DecodedParameter read_rpc_parameter(ByteReader& in, TdsVersion version, int ordinal) {
  DecodedParameter result;
  std::uint8_t name_chars = in.u8();
  result.parameter.name = utf16le_bytes_to_utf8(in.bytes(std::size_t{name_chars} * 2));
  const std::string& name = result.parameter.name;
  std::uint8_t status = in.u8();
  result.parameter.output = (status & kStatusByRef) != 0;
  if (status & kStatusEncrypted)
    throw ProtocolError(describe(ordinal, name, 0, "is encrypted, which is not supported."),
                        kMessageBadRpcType);

  std::size_t type_start = in.position();
  ByteReader probe = in;
  TypeInfo info = read_type_info(in, version, ordinal, name);
  auto type_bytes = probe.bytes(in.position() - type_start);
  result.type_info.assign(type_bytes.begin(), type_bytes.end());

  ByteReader value_probe = in;
  std::size_t value_start = in.position();
  std::optional<std::vector<std::uint8_t>> bytes;
  try {
    bytes = read_value(in, info);
  } catch (const ProtocolError&) {
    throw ProtocolError(
        describe(ordinal, name, info.type, "has an invalid data length or metadata length."),
        kMessageBadRpcValue);
  }
  auto value_bytes = value_probe.bytes(in.position() - value_start);
  result.raw_value.assign(value_bytes.begin(), value_bytes.end());

  if (!bytes) return result;  // NULL
  try {
    if (auto value = convert(info, *bytes)) {
      result.parameter.value = std::move(*value);
      return result;
    }
  } catch (const ProtocolError&) {
    // An odd byte count in a Unicode value: reported below like any unusable value.
  }
  bool bad_length = info.type == kIntN || info.type == kFltN || info.type == kMoneyN ||
                    info.type == kNText || info.type == kNVarChar || info.type == kNChar;
  if (bad_length) {
    result.problem.emplace(
        describe(ordinal, name, info.type, "has an invalid data length or metadata length."),
        kMessageBadRpcValue);
  } else {
    result.problem.emplace(describe(ordinal, name, info.type, "is not supported by this server."),
                           kMessageBadRpcType);
  }
  return result;
}

}  // namespace standin::tds
