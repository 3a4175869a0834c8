#include "standin/server/server.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "standin/server/session.h"

namespace standin::tds {
namespace {

int open_listener(const std::string& address, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  int rc = ::getaddrinfo(address.c_str(), service.c_str(), &hints, &found);
  if (rc != 0) throw std::runtime_error("cannot resolve " + address + ": " + ::gai_strerror(rc));
  std::string failure = "no address";
  for (addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
    int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) continue;
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && ::listen(fd, 128) == 0) {
      ::freeaddrinfo(found);
      return fd;
    }
    failure = std::strerror(errno);
    ::close(fd);
  }
  ::freeaddrinfo(found);
  throw std::runtime_error("cannot listen on " + address + ":" + service + ": " + failure);
}

int bound_port(int fd) {
  sockaddr_storage addr{};
  socklen_t length = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
  if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
}

}  // namespace

Server::Server(Engine& engine, ServerOptions options)
    : engine_(engine), options_(std::move(options)) {
  identity_.name = engine_.server_name();
  identity_.version =
      options_.product_version.value_or(parse_server_version(engine_.version_text()));
  // No client on this machine speaks TDS 8.0 (FreeTDS 1.3 does not), so it could not be tested.
  if (options_.strict_encryption)
    throw std::runtime_error("strict encryption (TDS 8.0) is not supported by this stand-in");
  tls_ = std::make_unique<TlsContext>(options_.certificate_file, options_.key_file);
  listen_fd_ = open_listener(options_.listen_address, options_.port);
  port_ = bound_port(listen_fd_);
  if (::pipe2(wake_fds_, O_CLOEXEC) != 0) {
    ::close(listen_fd_);
    throw std::runtime_error("cannot create the server's wake-up pipe");
  }
  acceptor_ = std::thread([this] { accept_loop(); });
}

Server::~Server() { stop(); }

void Server::accept_loop() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_fds_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // The client gave up before we took it, or descriptors ran out: then let some close.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        ::usleep(50000);
      continue;
    }
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

    std::lock_guard lock(mutex_);
    reap_finished_clients();
    if (stopping_) {
      ::close(fd);
      continue;
    }
    auto& client = clients_.emplace_back(std::make_unique<Client>());
    client->fd = fd;
    Client* raw = client.get();
    client->thread = std::thread([this, raw] { serve(*raw); });
  }
}

void Server::serve(Client& client) {
  try {
    Session(client.fd, engine_, identity_, options_, tls_->get()).run();
  } catch (...) {
    // Whatever went wrong belongs to this connection alone: close it, keep serving the others.
  }
  {
    std::lock_guard lock(mutex_);
    ::shutdown(client.fd, SHUT_RDWR);
    ::close(client.fd);
    client.fd = -1;
  }
  client.finished = true;
}

void Server::reap_finished_clients() {
  for (auto it = clients_.begin(); it != clients_.end();) {
    if ((*it)->finished) {
      (*it)->thread.join();
      it = clients_.erase(it);
    } else {
      ++it;
    }
  }
}

void Server::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
    stopping_ = true;
  }
  char byte = 1;
  [[maybe_unused]] auto written = ::write(wake_fds_[1], &byte, 1);
  acceptor_.join();
  ::close(listen_fd_);

  std::list<std::unique_ptr<Client>> clients;
  {
    std::lock_guard lock(mutex_);
    for (auto& client : clients_)
      if (client->fd >= 0) ::shutdown(client->fd, SHUT_RDWR);  // wakes its blocked recv/send
    clients.swap(clients_);
  }
  for (auto& client : clients) client->thread.join();
  ::close(wake_fds_[0]);
  ::close(wake_fds_[1]);
}

}  // namespace standin::tds
