#include "standin/server/prelogin.h"

#include "standin/server/byte_reader.h"
#include "standin/server/byte_writer.h"

namespace standin::tds {
namespace {

constexpr std::uint8_t kOptionVersion = 0x00;
constexpr std::uint8_t kOptionEncryption = 0x01;
constexpr std::uint8_t kOptionInstance = 0x02;
constexpr std::uint8_t kOptionThreadId = 0x03;
constexpr std::uint8_t kOptionMars = 0x04;
constexpr std::uint8_t kTerminator = 0xFF;

}  // namespace

PreLoginRequest parse_prelogin(std::span<const std::uint8_t> payload) {
  PreLoginRequest request;
  ByteReader table(payload);
  bool saw_version = false;
  for (;;) {
    std::uint8_t option = table.u8();
    if (option == kTerminator) break;
    std::uint16_t offset = table.u16be();
    std::uint16_t length = table.u16be();
    if (std::size_t{offset} + length > payload.size())
      throw ProtocolError("A PRELOGIN option points outside the message.");
    auto data = payload.subspan(offset, length);
    if (option == kOptionVersion) {
      saw_version = true;
    } else if (option == kOptionEncryption && length >= 1) {
      request.encryption = data[0];
    } else if (option == kOptionMars && length >= 1) {
      request.mars = data[0] != 0;
    }
  }
  // The version option always comes first; a table without it is something else entirely.
  if (!saw_version) throw ProtocolError("The PRELOGIN message has no version.");
  return request;
}

EncryptionChoice choose_encryption(std::uint8_t client, bool forced) {
  switch (client) {
    case encryption::kOn:
    case encryption::kRequired:
      return {encryption::kOn, EncryptionScope::All};
    case encryption::kOff:
      if (forced) return {encryption::kRequired, EncryptionScope::All};
      return {encryption::kOff, EncryptionScope::LoginOnly};
    default:  // ENCRYPT_NOT_SUP, or a value this server does not know
      if (forced) return {encryption::kRequired, EncryptionScope::Refused};
      return {encryption::kNotSupported, EncryptionScope::None};
  }
}

std::vector<std::uint8_t> build_prelogin_response(const ServerVersion& version,
                                                  std::uint8_t encryption_answer) {
  struct Option {
    std::uint8_t token;
    std::vector<std::uint8_t> data;
  };
  const Option options[] = {
      {kOptionVersion,
       {version.major, version.minor, static_cast<std::uint8_t>(version.build >> 8),
        static_cast<std::uint8_t>(version.build), 0, 0}},
      {kOptionEncryption, {encryption_answer}},
      {kOptionInstance, {0x00}},  // the instance the client named (if any) is this one
      {kOptionThreadId, {}},
      {kOptionMars, {0x00}},
  };
  std::vector<std::uint8_t> out;
  ByteWriter w(out);
  std::size_t offset = std::size(options) * 5 + 1;
  for (const Option& option : options) {
    w.u8(option.token);
    w.u16be(static_cast<std::uint16_t>(offset));
    w.u16be(static_cast<std::uint16_t>(option.data.size()));
    offset += option.data.size();
  }
  w.u8(kTerminator);
  for (const Option& option : options) w.bytes(option.data);
  return out;
}

}  // namespace standin::tds
