// The stand-in's TDS listener: accepts clients and serves each on a thread of its own until
// stop(). A fault on one connection (malformed packets, a vanished client, a connection the
// engine drops) never reaches another.
#pragma once

#include <atomic>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "standin/engine/engine.h"
#include "standin/server/server_identity.h"
#include "standin/server/tds_version.h"
#include "standin/server/tls_context.h"

namespace standin::tds {

struct ServerOptions {
  std::string listen_address = "127.0.0.1";
  int port = 0;  // 0: an ephemeral port
  // A request growing beyond this closes its connection.
  std::size_t max_message_bytes = std::size_t{64} << 20;
  // TLS as SQL Server offers it: at least the login packet is encrypted; everything when the
  // client asks or force_encryption is set. strict_encryption: TDS 8.0, TLS before PRELOGIN.
  bool force_encryption = false;
  bool strict_encryption = false;
  // The server's certificate and key (PEM); empty: a self-signed one made at start.
  std::string certificate_file;
  std::string key_file;
  // The release it plays: the newest TDS version it speaks and its program version (LOGINACK,
  // PRELOGIN); without one, the engine's @@VERSION tells.
  TdsVersion tds_version = TdsVersion::V7_4;
  std::optional<ServerVersion> product_version;
  // The Windows accounts its domain knows ("DOMAIN\name" and password): integrated logins
  // are checked against them before the engine looks for their login.
  std::vector<WindowsLogin> windows_accounts;
};

class Server {
 public:
  // Listens at once; throws std::runtime_error when the address cannot be bound or the TLS
  // certificate cannot be made or read.
  Server(Engine& engine, ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  int port() const { return port_; }
  const std::string& address() const { return options_.listen_address; }
  // Closes the listener, ends every connection and waits for their threads. Idempotent.
  void stop();

 private:
  struct Client {
    std::thread thread;
    int fd = -1;  // -1 once the connection's thread has closed it
    std::atomic<bool> finished{false};
  };

  void accept_loop();
  void serve(Client& client);
  void reap_finished_clients();

  Engine& engine_;
  ServerOptions options_;
  ServerIdentity identity_;
  std::unique_ptr<TlsContext> tls_;
  int listen_fd_ = -1;
  int wake_fds_[2] = {-1, -1};
  int port_ = 0;
  std::thread acceptor_;
  std::mutex mutex_;  // guards clients_, each Client::fd and stopping_
  std::list<std::unique_ptr<Client>> clients_;
  bool stopping_ = false;
  bool stopped_ = false;
};

}  // namespace standin::tds
