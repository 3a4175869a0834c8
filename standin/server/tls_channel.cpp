#include "standin/server/tls_channel.h"

#include <openssl/err.h>

#include <climits>
#include <stdexcept>

namespace standin::tds {

TlsChannel::TlsChannel(SSL_CTX* context, Channel& transport) : transport_(transport) {
  ssl_ = SSL_new(context);
  incoming_ = BIO_new(BIO_s_mem());
  outgoing_ = BIO_new(BIO_s_mem());
  if (ssl_ == nullptr || incoming_ == nullptr || outgoing_ == nullptr) {
    BIO_free(incoming_);
    BIO_free(outgoing_);
    SSL_free(ssl_);
    throw std::runtime_error("cannot start TLS on a connection");
  }
  BIO_set_mem_eof_return(incoming_, -1);  // an empty buffer means "more to come"
  SSL_set_bio(ssl_, incoming_, outgoing_);
  SSL_set_accept_state(ssl_);
}

TlsChannel::~TlsChannel() { SSL_free(ssl_); }

void TlsChannel::take_output(std::vector<std::uint8_t>& out) {
  char chunk[16384];
  int n;
  while ((n = BIO_read(outgoing_, chunk, sizeof chunk)) > 0)
    out.insert(out.end(), chunk, chunk + n);
}

bool TlsChannel::handshake(PacketReader& reader, PacketWriter& writer) {
  writer.set_packet_type(PacketType::PreLogin);
  bool done = false;
  for (;;) {
    ERR_clear_error();
    int rc = SSL_do_handshake(ssl_);
    take_output(writer.buffer());
    // Our flight (or the alert that ends a failed handshake) goes out either way.
    if (!writer.buffer().empty()) writer.end_message();
    if (rc == 1) {
      done = true;
      break;
    }
    if (SSL_get_error(ssl_, rc) != SSL_ERROR_WANT_READ || writer.failed()) break;
    auto flight = reader.next();
    if (!flight || flight->type != PacketType::PreLogin) break;
    BIO_write(incoming_, flight->payload.data(), static_cast<int>(flight->payload.size()));
  }
  ERR_clear_error();
  writer.set_packet_type(PacketType::TabularResult);
  return done;
}

Received TlsChannel::receive(std::vector<std::uint8_t>& into, bool blocking) {
  std::uint8_t chunk[16384];
  std::vector<std::uint8_t> raw;
  for (;;) {
    ERR_clear_error();
    int n = SSL_read(ssl_, chunk, sizeof chunk);
    if (n > 0) {
      into.insert(into.end(), chunk, chunk + n);
      return Received::Data;
    }
    if (SSL_get_error(ssl_, n) != SSL_ERROR_WANT_READ) {
      ERR_clear_error();
      return Received::Closed;  // the client's close_notify, or a broken record
    }
    raw.clear();
    Received received = transport_.receive(raw, blocking);
    if (received != Received::Data) return received;
    BIO_write(incoming_, raw.data(), static_cast<int>(raw.size()));
  }
}

bool TlsChannel::send(std::span<const std::uint8_t> data) {
  while (!data.empty()) {
    int size = static_cast<int>(std::min<std::size_t>(data.size(), INT_MAX));
    ERR_clear_error();
    int n = SSL_write(ssl_, data.data(), size);  // into memory: only a broken session fails
    if (n <= 0) {
      ERR_clear_error();
      return false;
    }
    data = data.subspan(static_cast<std::size_t>(n));
  }
  std::vector<std::uint8_t> records;
  take_output(records);
  return transport_.send(records);
}

}  // namespace standin::tds
