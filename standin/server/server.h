// The stand-in's TDS listener: accepts clients and serves each on a thread of its own until
// stop(). A fault on one connection (malformed packets, a vanished client, a connection the
// engine drops) never reaches another.
#pragma once

#include <atomic>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "standin/engine/engine.h"
#include "standin/server/server_identity.h"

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
};

class Server {
 public:
  // Listens at once; throws std::runtime_error when the address cannot be bound.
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
