#include "standin/server/channel.h"

#include <sys/socket.h>

#include <cerrno>

namespace standin::tds {

Received SocketChannel::receive(std::vector<std::uint8_t>& into, bool blocking) {
  std::uint8_t chunk[16384];
  for (;;) {
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, blocking ? 0 : MSG_DONTWAIT);
    if (n > 0) {
      into.insert(into.end(), chunk, chunk + n);
      return Received::Data;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Received::WouldBlock;
    return Received::Closed;
  }
}

bool SocketChannel::send(std::span<const std::uint8_t> data) {
  const std::uint8_t* at = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::send(fd_, at, left, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace standin::tds
