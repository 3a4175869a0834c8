#include "standin/server/tds_version.h"

#include "standin/server/protocol_error.h"

namespace standin::tds {

namespace {

TdsVersion client_side(std::uint32_t client_version) {
  switch (client_version >> 24) {
    case 0x70:
      return TdsVersion::V7_0;
    case 0x71:
      return TdsVersion::V7_1;
    case 0x72:
      return TdsVersion::V7_2;
    case 0x73:
      return ((client_version >> 16) & 0xFF) >= 0x0B ? TdsVersion::V7_3B : TdsVersion::V7_3A;
    default:
      if ((client_version >> 24) >= 0x74) return TdsVersion::V7_4;
      throw ProtocolError("The login asks for an unsupported TDS version.");
  }
}

}  // namespace

TdsVersion negotiate_version(std::uint32_t client_version, TdsVersion server_version) {
  TdsVersion client = client_side(client_version);
  return at_least(client, server_version) ? server_version : client;
}

}  // namespace standin::tds
