// The engine's Output for one request: turns what a statement answers into TDS tokens and
// sends them as they come. Statement ends become DONE (or DONEINPROC inside a procedure call);
// DONE_MORE is set on every DONE but the last, which is why a batch's latest DONE is held back
// until the next token or the end of the request shows whether more follows.
//
// A procedure call (RPC) answers DONEINPROC per statement, then RETURNSTATUS, RETURNVALUE per
// output parameter and DONEPROC; the engine's done() after its return_status() is the DONEPROC.
// Output parameters the engine does not return go back with the value they came in with, as
// they would from a procedure that leaves them alone.
//
// A progress message ("N percent processed.") is followed at once by a DONE with DONE_MORE,
// as SQL Server sends it, so that clients see each one while the statement runs.
//
// While the request runs it watches for the client's ATTENTION: after a cancel, nothing more is
// sent and the answer ends with DONE + DONE_ATTN. If the client has gone, output is dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "standin/engine/engine.h"
#include "standin/server/packet_reader.h"
#include "standin/server/packet_writer.h"
#include "standin/server/rpc_parameter.h"
#include "standin/server/token_writer.h"

namespace standin::tds {

class ResponseOutput final : public Output {
 public:
  ResponseOutput(PacketWriter& writer, PacketReader& reader, TdsVersion version,
                 std::string server_name);

  void message(const Message& message) override;
  void columns(const std::vector<Column>& columns) override;
  void row(const std::vector<Value>& values) override;
  void done(bool error, std::optional<std::int64_t> row_count) override;
  void database_changed(const std::string& old_name, const std::string& new_name) override;
  void flush() override;
  void return_status(int status) override;
  void return_value(const RpcParameter& parameter) override;
  bool client_gone() override;

  // Statements from here on run inside a call with these parameters; `more_calls` when another
  // call of the same request follows it.
  void begin_procedure(const std::vector<DecodedParameter>& parameters, bool more_calls);
  // Ends the call, completing what the engine left out of RETURNSTATUS, RETURNVALUE, DONEPROC.
  void end_procedure();
  // Appends tokens of the session's own (transaction ENVCHANGEs, the reset acknowledgement)
  // ahead of any DONE still held back.
  TokenWriter& session_tokens();
  // A statement the session ran for itself failed: the answer ends with DONE_ERROR.
  void note_error() { saw_error_ = procedure_error_ = true; }
  bool cancelled() const { return cancelled_; }
  // Sends the rest of the answer and ends the message.
  void finish();

 private:
  struct PendingDone {
    std::uint16_t status;
    std::uint16_t command;
    std::uint64_t count;
  };
  // Before any token of the engine's: releases a held DONE, now known not to be the last.
  void before_token();
  // After a token: sends full packets, and looks for a cancel when a packet is about to go.
  void after_token();
  bool dropping();
  void check_attention();
  void close_procedure(bool error, std::optional<std::int64_t> row_count);

  PacketWriter& writer_;
  PacketReader& reader_;
  TokenWriter tokens_;
  std::string server_name_;
  std::vector<Column> columns_;
  std::optional<PendingDone> pending_done_;
  bool in_procedure_ = false;
  const std::vector<DecodedParameter>* parameters_ = nullptr;
  std::vector<bool> returned_;  // per parameter: its RETURNVALUE has been sent
  bool more_calls_ = false;
  bool status_sent_ = false;
  bool procedure_closed_ = false;
  bool statement_had_rows_ = false;
  bool saw_error_ = false;
  bool procedure_error_ = false;
  bool cancelled_ = false;
  bool final_done_written_ = false;
};

}  // namespace standin::tds
