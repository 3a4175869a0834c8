// The server's TLS identity and settings, made once at start: the certificate and key given on
// the command line or, like SQL Server without a configured certificate, a self-signed one.
// TDS 7.x carries TLS 1.2 at most (SQL Server offers TLS 1.3 only with TDS 8.0).
#pragma once

#include <openssl/ssl.h>

#include <memory>
#include <string>

namespace standin::tds {

class TlsContext {
 public:
  // PEM files; both empty: a self-signed certificate for this machine's name, "localhost"
  // and 127.0.0.1. Throws std::runtime_error with the reason when they cannot be used.
  TlsContext(const std::string& certificate_file, const std::string& key_file);
  ~TlsContext();
  TlsContext(const TlsContext&) = delete;
  TlsContext& operator=(const TlsContext&) = delete;

  SSL_CTX* get() const { return context_; }

 private:
  SSL_CTX* context_ = nullptr;
};

// OpenSSL's queued errors as one line (and clears them).
std::string openssl_errors();

}  // namespace standin::tds
