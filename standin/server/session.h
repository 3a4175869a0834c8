// One client connection, from PRELOGIN to the client's goodbye: login through the engine, then
// requests in turn (SQL batches, RPCs, transaction manager requests, attentions). Runs on the
// connection's own thread; returns when the connection is to be closed.
#pragma once

#include <openssl/ssl.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "standin/engine/engine.h"
#include "standin/server/channel.h"
#include "standin/server/login7.h"
#include "standin/server/packet_reader.h"
#include "standin/server/packet_writer.h"
#include "standin/server/response_output.h"
#include "standin/server/rpc_request.h"
#include "standin/server/server.h"
#include "standin/server/server_identity.h"
#include "standin/server/tls_channel.h"

namespace standin::tds {

class Session {
 public:
  Session(int fd, Engine& engine, const ServerIdentity& identity, const ServerOptions& options,
          SSL_CTX* tls_context);
  void run();

 private:
  // PRELOGIN and, when it is agreed, the TLS handshake; then the LOGIN7 message (decrypted).
  // nullopt: the connection ends.
  std::optional<ClientMessage> open();
  bool log_in(const ClientMessage& request);
  // Windows authentication: NTLM's challenge and the client's answer, checked against the
  // domain's accounts. The account's name when it proves its password; otherwise nullopt and
  // either a refusal in `failures` or, when the exchange broke, `broken`.
  std::optional<std::string> authenticate_windows(const Login7& login,
                                                  std::vector<Message>& failures, bool& broken);
  // False when the connection must close.
  bool serve(const ClientMessage& request);
  void run_rpc(const ClientMessage& request, ResponseOutput& out);
  void run_transaction(const ClientMessage& request, ResponseOutput& out);
  // Runs T-SQL for the session itself: the engine's messages reach the client, its results
  // and statement ends do not. True when it succeeded.
  bool run_quietly(const std::string& sql, ResponseOutput& out);

  SocketChannel socket_;
  std::unique_ptr<TlsChannel> tls_;
  PacketReader reader_;
  PacketWriter writer_;
  Engine& engine_;
  const ServerIdentity& identity_;
  const ServerOptions& options_;
  SSL_CTX* tls_context_;
  TdsVersion version_ = TdsVersion::V7_4;
  std::unique_ptr<Connection> connection_;
  std::uint64_t transaction_counter_ = 0;
  std::vector<std::uint8_t> transaction_descriptor_;
};

}  // namespace standin::tds
