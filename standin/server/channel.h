// Where a connection's bytes travel: the socket itself, or TLS over it. The packet reader and
// writer talk to a Channel, so a session can move to TLS and back (SQL Server encrypts only
// the login when the client asks for no more).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace standin::tds {

enum class Received { Data, WouldBlock, Closed };

class Channel {
 public:
  virtual ~Channel() = default;
  // Appends what has arrived to `into`; when `blocking`, waits for at least one byte. Closed:
  // the peer closed the connection or it failed.
  virtual Received receive(std::vector<std::uint8_t>& into, bool blocking) = 0;
  // False when the connection failed.
  virtual bool send(std::span<const std::uint8_t> data) = 0;
};

class SocketChannel final : public Channel {
 public:
  explicit SocketChannel(int fd) : fd_(fd) {}
  Received receive(std::vector<std::uint8_t>& into, bool blocking) override;
  bool send(std::span<const std::uint8_t> data) override;

 private:
  int fd_;
};

}  // namespace standin::tds
