#include "standin/server/transaction_request.h"

#include "standin/server/all_headers.h"
#include "standin/server/utf16.h"

namespace standin::tds {
namespace {

std::string b_varchar(ByteReader& in) {
  std::uint8_t chars = in.u8();
  return utf16le_bytes_to_utf8(in.bytes(std::size_t{chars} * 2));
}

}  // namespace

TransactionRequest parse_transaction_request(std::span<const std::uint8_t> payload,
                                             TdsVersion version) {
  using Kind = TransactionRequest::Kind;
  ByteReader in(payload);
  skip_all_headers(in, version);
  TransactionRequest request;
  std::uint16_t type = in.u16le();
  request.kind = static_cast<Kind>(type);
  switch (request.kind) {
    case Kind::GetDtcAddress:
    case Kind::Propagate:
    case Kind::Promote:
      break;  // their payloads do not matter: distributed transactions are refused
    case Kind::Begin:
      request.isolation_level = in.u8();
      request.name = b_varchar(in);
      break;
    case Kind::Commit:
    case Kind::Rollback:
      request.name = b_varchar(in);
      request.begin_after = (in.u8() & 0x01) != 0;
      if (request.begin_after) {
        request.next_isolation_level = in.u8();
        request.next_name = b_varchar(in);
      }
      break;
    case Kind::Save:
      request.name = b_varchar(in);
      break;
    default:
      throw ProtocolError("Transaction manager request type " + std::to_string(type) +
                          " is unknown.");
  }
  return request;
}

std::string isolation_level_statement(std::uint8_t level) {
  static const char* const names[] = {
      "", "READ UNCOMMITTED", "READ COMMITTED", "REPEATABLE READ", "SERIALIZABLE", "SNAPSHOT"};
  if (level == 0 || level >= std::size(names)) return "";
  return std::string("SET TRANSACTION ISOLATION LEVEL ") + names[level];
}

}  // namespace standin::tds
