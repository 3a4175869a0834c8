// One client connection, from PRELOGIN to the client's goodbye: login through the engine, then
// requests in turn (SQL batches, RPCs, transaction manager requests, attentions). Runs on the
// connection's own thread; returns when the connection is to be closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "standin/engine/engine.h"
#include "standin/server/packet_reader.h"
#include "standin/server/packet_writer.h"
#include "standin/server/response_output.h"
#include "standin/server/rpc_request.h"
#include "standin/server/server_identity.h"

namespace standin::tds {

class Session {
 public:
  Session(int fd, Engine& engine, const ServerIdentity& identity, std::size_t max_message_bytes);
  void run();

 private:
  bool log_in(const ClientMessage& request);
  // False when the connection must close.
  bool serve(const ClientMessage& request);
  void run_rpc(const ClientMessage& request, ResponseOutput& out);
  void run_transaction(const ClientMessage& request, ResponseOutput& out);
  // Runs T-SQL for the session itself: the engine's messages reach the client, its results
  // and statement ends do not. True when it succeeded.
  bool run_quietly(const std::string& sql, ResponseOutput& out);

  PacketReader reader_;
  PacketWriter writer_;
  Engine& engine_;
  const ServerIdentity& identity_;
  TdsVersion version_ = TdsVersion::V7_4;
  std::unique_ptr<Connection> connection_;
  std::uint64_t transaction_counter_ = 0;
  std::vector<std::uint8_t> transaction_descriptor_;
};

}  // namespace standin::tds
