// TLS over a connection's socket, as SQL Server does it in TDS 7.x: the handshake travels
// inside PRELOGIN packets, then TLS records (holding TDS packets) go straight over the socket.
// OpenSSL works on memory buffers here, so the session decides where each byte goes.
#pragma once

#include <openssl/ssl.h>

#include "standin/server/channel.h"
#include "standin/server/packet_reader.h"
#include "standin/server/packet_writer.h"

namespace standin::tds {

class TlsChannel final : public Channel {
 public:
  // `transport` carries the TLS records once the handshake is done. Throws std::runtime_error.
  TlsChannel(SSL_CTX* context, Channel& transport);
  ~TlsChannel() override;
  TlsChannel(const TlsChannel&) = delete;
  TlsChannel& operator=(const TlsChannel&) = delete;

  // The handshake: each flight of the client arrives as a PRELOGIN message through `reader`,
  // each of ours leaves as one through `writer`. False when the client gave up or the
  // handshake failed (a client that does not trust the certificate ends it with an alert).
  bool handshake(PacketReader& reader, PacketWriter& writer);

  Received receive(std::vector<std::uint8_t>& into, bool blocking) override;
  bool send(std::span<const std::uint8_t> data) override;

 private:
  // Moves what OpenSSL has written to `out`.
  void take_output(std::vector<std::uint8_t>& out);

  Channel& transport_;
  SSL* ssl_ = nullptr;
  BIO* incoming_ = nullptr;  // owned by ssl_
  BIO* outgoing_ = nullptr;  // owned by ssl_
};

}  // namespace standin::tds
