#include "standin/server/login7.h"

#include <vector>

#include "standin/server/byte_reader.h"
#include "standin/server/utf16.h"

namespace standin::tds {
namespace {

constexpr std::size_t kFixedPartBefore72 = 86;  // up to cchAtchDBFile
constexpr std::size_t kFixedPart72 = 94;        // adds ChangePassword and cbSSPILong
constexpr std::uint8_t kExtensionFlag = 0x10;   // OptionFlags3.fExtension

struct Field {
  std::uint16_t offset = 0;
  std::uint16_t length = 0;  // in characters for texts, in bytes for binary data
};

std::span<const std::uint8_t> field_bytes(std::span<const std::uint8_t> login, Field field,
                                          std::size_t unit) {
  std::size_t bytes = std::size_t{field.length} * unit;
  if (bytes == 0) return {};
  if (std::size_t{field.offset} + bytes > login.size())
    throw ProtocolError("A LOGIN7 field points outside the login record.");
  return login.subspan(field.offset, bytes);
}

std::string text_field(std::span<const std::uint8_t> login, Field field) {
  return utf16le_bytes_to_utf8(field_bytes(login, field, 2));
}

}  // namespace

std::uint8_t obfuscate_password_byte(std::uint8_t plain) {
  auto swapped = static_cast<std::uint8_t>((plain << 4) | (plain >> 4));
  return static_cast<std::uint8_t>(swapped ^ 0xA5);
}

std::uint8_t deobfuscate_password_byte(std::uint8_t scrambled) {
  auto unmasked = static_cast<std::uint8_t>(scrambled ^ 0xA5);
  return static_cast<std::uint8_t>((unmasked << 4) | (unmasked >> 4));
}

Login7 parse_login7(std::span<const std::uint8_t> payload) {
  ByteReader r(payload);
  std::uint32_t length = r.u32le();
  if (length < kFixedPartBefore72 || length > payload.size())
    throw ProtocolError("The LOGIN7 length does not match the message.");
  auto login = payload.first(length);
  ByteReader in(login);
  in.skip(4);

  Login7 result;
  result.tds_version = in.u32le();
  result.packet_size = in.u32le();
  in.skip(4 + 4 + 4);  // ClientProgVer, ClientPID, ConnectionID
  result.option_flags1 = in.u8();
  result.option_flags2 = in.u8();
  result.type_flags = in.u8();
  result.option_flags3 = in.u8();
  in.skip(4 + 4);  // ClientTimeZone, ClientLCID

  auto field = [&in] { return Field{in.u16le(), in.u16le()}; };
  Field host = field(), user = field(), password = field(), app = field(), server = field();
  Field extension = field(), library = field(), language = field(), database = field();
  in.skip(6);  // ClientID
  Field sspi = field();
  field();  // AtchDBFile
  std::uint32_t sspi_long = 0;
  if ((result.tds_version >> 24) >= 0x72) {  // the fixed part grew with TDS 7.2
    if (length < kFixedPart72) throw ProtocolError("The LOGIN7 record is too short.");
    field();  // ChangePassword
    sspi_long = in.u32le();
  }

  result.host = text_field(login, host);
  result.user = text_field(login, user);
  auto scrambled = field_bytes(login, password, 2);
  std::vector<std::uint8_t> clear(scrambled.begin(), scrambled.end());
  for (auto& byte : clear) byte = deobfuscate_password_byte(byte);
  result.password = utf16le_bytes_to_utf8(clear);
  result.app = text_field(login, app);
  result.server = text_field(login, server);
  result.library = text_field(login, library);
  result.language = text_field(login, language);
  result.database = text_field(login, database);
  result.has_sspi = sspi.length > 0 || sspi_long > 0;
  // A length of 0xFFFF says the real one is in cbSSPILong.
  std::size_t sspi_bytes = sspi.length == 0xFFFF && sspi_long > 0 ? sspi_long : sspi.length;
  if (sspi_bytes > 0) {
    if (std::size_t{sspi.offset} + sspi_bytes > login.size())
      throw ProtocolError("A LOGIN7 field points outside the login record.");
    auto bytes = login.subspan(sspi.offset, sspi_bytes);
    result.sspi.assign(bytes.begin(), bytes.end());
  }

  if ((result.option_flags3 & kExtensionFlag) && extension.length > 0) {
    // The extension field holds the offset of the FeatureExt block, which must lie inside.
    auto pointer = field_bytes(login, Field{extension.offset, 4}, 1);
    std::uint32_t feature_offset = pointer[0] | (pointer[1] << 8) | (pointer[2] << 16) |
                                   (static_cast<std::uint32_t>(pointer[3]) << 24);
    if (feature_offset >= login.size())
      throw ProtocolError("The LOGIN7 feature extension points outside the login record.");
    result.has_feature_ext = true;
  }
  return result;
}

}  // namespace standin::tds
