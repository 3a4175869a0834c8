#include "standin/server/rpc_request.h"

#include "standin/server/all_headers.h"
#include "standin/server/utf16.h"

namespace standin::tds {
namespace {

constexpr std::uint16_t kProcIdSwitch = 0xFFFF;
constexpr std::uint8_t kBatchFlag71 = 0x80;
constexpr std::uint8_t kBatchFlag = 0xFF;
constexpr std::uint8_t kNoExecFlag = 0xFE;

bool is_separator(std::uint8_t byte, TdsVersion version) {
  if (byte == kBatchFlag71) return true;
  return at_least(version, TdsVersion::V7_2) && (byte == kBatchFlag || byte == kNoExecFlag);
}

}  // namespace

std::string well_known_procedure(std::uint16_t id) {
  static const char* const names[] = {
      "",
      "sp_cursor",
      "sp_cursoropen",
      "sp_cursorprepare",
      "sp_cursorexecute",
      "sp_cursorprepexec",
      "sp_cursorunprepare",
      "sp_cursorfetch",
      "sp_cursoroption",
      "sp_cursorclose",
      "sp_executesql",
      "sp_prepare",
      "sp_execute",
      "sp_prepexec",
      "sp_prepexecrpc",
      "sp_unprepare",
  };
  return id < std::size(names) ? names[id] : "";
}

std::vector<RpcCall> parse_rpc_request(std::span<const std::uint8_t> payload, TdsVersion version) {
  ByteReader in(payload);
  skip_all_headers(in, version);
  std::vector<RpcCall> calls;
  while (!in.at_end()) {
    RpcCall call;
    std::uint16_t name_chars = in.u16le();
    if (name_chars == kProcIdSwitch) {
      std::uint16_t id = in.u16le();
      call.procedure = well_known_procedure(id);
      if (call.procedure.empty())
        throw ProtocolError("Procedure id " + std::to_string(id) + " is unknown.");
    } else {
      call.procedure = utf16le_bytes_to_utf8(in.bytes(std::size_t{name_chars} * 2));
      if (call.procedure.empty()) throw ProtocolError("An RPC request names no procedure.");
    }
    in.u16le();  // option flags: recompile and metadata hints do not change the answer
    while (!in.at_end() && !is_separator(in.peek(), version)) {
      int ordinal = static_cast<int>(call.parameters.size()) + 1;
      call.parameters.push_back(read_rpc_parameter(in, version, ordinal));
    }
    calls.push_back(std::move(call));
    if (!in.at_end()) in.u8();  // the separator before the next call (or a trailing one)
  }
  if (calls.empty()) throw ProtocolError("An RPC request holds no call.");
  return calls;
}

}  // namespace standin::tds
