#include "tests/standin_server/tds_test_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace tdstest {
namespace {

constexpr int kTimeoutMs = 10000;

class Reader {
 public:
  Reader(const Bytes& data, std::size_t pos = 0) : data_(data), pos_(pos) {}
  bool at_end() const { return pos_ >= data_.size(); }
  std::uint8_t u8() {
    need(1);
    return data_[pos_++];
  }
  std::uint64_t le(int width) {
    need(static_cast<std::size_t>(width));
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i)
      v |= std::uint64_t{data_[pos_ + static_cast<std::size_t>(i)]} << (8 * i);
    pos_ += static_cast<std::size_t>(width);
    return v;
  }
  std::uint16_t u16() { return static_cast<std::uint16_t>(le(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(le(4)); }
  Bytes bytes(std::size_t n) {
    need(n);
    Bytes out(data_.begin() + static_cast<std::ptrdiff_t>(pos_),
              data_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
    pos_ += n;
    return out;
  }
  std::string ucs2(std::size_t chars) {
    Bytes raw = bytes(chars * 2);
    std::u16string text;
    for (std::size_t i = 0; i < chars; ++i)
      text += static_cast<char16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
    return utf8(text);
  }
  std::string b_varchar() { return ucs2(u8()); }

 private:
  void need(std::size_t n) const {
    if (pos_ + n > data_.size()) throw std::runtime_error("token stream ends too early");
  }
  const Bytes& data_;
  std::size_t pos_;
};

std::optional<std::string> read_value(Reader& in, const Column& column) {
  if (column.type == 0x26) {  // INTN
    std::uint8_t length = in.u8();
    if (length == 0) return std::nullopt;
    std::uint64_t raw = in.le(length);
    std::int64_t value = length == 8   ? static_cast<std::int64_t>(raw)
                         : length == 4 ? static_cast<std::int32_t>(raw)
                         : length == 2 ? static_cast<std::int16_t>(raw)
                                       : static_cast<std::int64_t>(raw);
    return std::to_string(value);
  }
  if (column.type == 0xE7) {            // NVARCHAR
    if (column.max_length == 0xFFFF) {  // PLP
      std::uint64_t total = in.le(8);
      if (total == 0xFFFFFFFFFFFFFFFFull) return std::nullopt;
      std::string text;
      for (std::uint32_t chunk = in.u32(); chunk != 0; chunk = in.u32()) text += in.ucs2(chunk / 2);
      return text;
    }
    std::uint16_t length = in.u16();
    if (length == 0xFFFF) return std::nullopt;
    return in.ucs2(length / 2);
  }
  throw std::runtime_error("the test client cannot read type " + std::to_string(column.type));
}

Column read_type_info(Reader& in, std::uint32_t version) {
  Column column;
  column.type = in.u8();
  if (column.type == 0x26) {
    column.max_length = in.u8();
  } else if (column.type == 0xE7) {
    column.max_length = in.u16();
    if (version >= kTds71) column.collation = in.bytes(5);
  } else {
    throw std::runtime_error("the test client cannot read type " + std::to_string(column.type));
  }
  return column;
}

}  // namespace

void put_u8(Bytes& out, std::uint8_t v) { out.push_back(v); }
void put_u16le(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put_u32le(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_u64le(Bytes& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_ucs2(Bytes& out, std::u16string_view text) {
  for (char16_t c : text) put_u16le(out, static_cast<std::uint16_t>(c));
}
void put_b_varchar(Bytes& out, std::u16string_view text) {
  put_u8(out, static_cast<std::uint8_t>(text.size()));
  put_ucs2(out, text);
}

std::string utf8(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

Bytes build_prelogin(std::uint8_t encryption) {
  // VERSION, ENCRYPTION, INSTOPT, THREADID, MARS, terminator; big-endian offsets.
  Bytes data = {9, 0, 0, 0, 0, 0, encryption, 0x00, 0, 0, 0, 1, 0};
  const std::uint8_t lengths[] = {6, 1, 1, 4, 1};
  Bytes out;
  std::uint16_t offset = 5 * 5 + 1;
  for (std::uint8_t token = 0; token < 5; ++token) {
    out.push_back(token);
    out.push_back(static_cast<std::uint8_t>(offset >> 8));
    out.push_back(static_cast<std::uint8_t>(offset));
    out.push_back(0);
    out.push_back(lengths[token]);
    offset = static_cast<std::uint16_t>(offset + lengths[token]);
  }
  out.push_back(0xFF);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

Bytes build_login7(const LoginFields& f) {
  const bool v72 = f.version >= kTds72;
  const std::size_t fixed = v72 ? 94 : 86;
  Bytes variable;
  Bytes offsets;
  auto add_text = [&](std::u16string_view text, bool scramble) {
    put_u16le(offsets, static_cast<std::uint16_t>(fixed + variable.size()));
    put_u16le(offsets, static_cast<std::uint16_t>(text.size()));
    for (char16_t c : text) {
      for (std::uint8_t byte : {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8)}) {
        // The client's side of the obfuscation: swap the nibbles, then XOR with 0xA5.
        if (scramble) byte = static_cast<std::uint8_t>(((byte << 4) | (byte >> 4)) ^ 0xA5);
        variable.push_back(byte);
      }
    }
  };
  add_text(f.host, false);
  add_text(f.user, false);
  add_text(f.password, true);
  add_text(f.app, false);
  add_text(f.server, false);
  add_text(u"", false);  // extension
  add_text(f.library, false);
  add_text(f.language, false);
  add_text(f.database, false);
  for (int i = 0; i < 6; ++i) offsets.push_back(0);                         // ClientID
  put_u16le(offsets, static_cast<std::uint16_t>(fixed + variable.size()));  // SSPI
  put_u16le(offsets, static_cast<std::uint16_t>(f.sspi.size()));
  variable.insert(variable.end(), f.sspi.begin(), f.sspi.end());
  add_text(u"", false);  // AtchDBFile
  if (v72) {
    add_text(u"", false);   // ChangePassword
    put_u32le(offsets, 0);  // cbSSPILong
  }

  Bytes out;
  put_u32le(out, static_cast<std::uint32_t>(fixed + variable.size()));
  put_u32le(out, f.version);
  put_u32le(out, f.packet_size);
  put_u32le(out, 7);      // ClientProgVer
  put_u32le(out, 12345);  // ClientPID
  put_u32le(out, 0);      // ConnectionID
  put_u8(out, 0xE0);      // OptionFlags1: USE_DB, INIT_DB_FATAL, SET_LANG
  put_u8(out, static_cast<std::uint8_t>(0x01 | (f.odbc ? 0x02 : 0) |
                                        (f.integrated_security ? 0x80 : 0)));
  put_u8(out, 0);          // TypeFlags
  put_u8(out, 0);          // OptionFlags3
  put_u32le(out, 0);       // ClientTimeZone
  put_u32le(out, 0x0804);  // ClientLCID
  out.insert(out.end(), offsets.begin(), offsets.end());
  if (out.size() != fixed) throw std::logic_error("LOGIN7 fixed part has the wrong size");
  out.insert(out.end(), variable.begin(), variable.end());
  return out;
}

Bytes all_headers() {
  Bytes out;
  put_u32le(out, 22);  // total
  put_u32le(out, 18);  // this header
  put_u16le(out, 2);   // transaction descriptor
  put_u64le(out, 0);
  put_u32le(out, 1);  // outstanding requests
  return out;
}

Bytes build_sql_batch(std::u16string_view sql, std::uint32_t version) {
  Bytes out = version >= kTds72 ? all_headers() : Bytes{};
  put_ucs2(out, sql);
  return out;
}

Bytes packetize(std::uint8_t type, const Bytes& payload, std::size_t packet_size,
                std::uint8_t first_status) {
  Bytes out;
  std::size_t room = packet_size - 8;
  std::size_t at = 0;
  std::uint8_t id = 1;
  do {
    std::size_t part = std::min(room, payload.size() - at);
    bool last = at + part == payload.size();
    std::size_t length = part + 8;
    out.push_back(type);
    out.push_back(static_cast<std::uint8_t>((last ? 0x01 : 0x00) | (at == 0 ? first_status : 0)));
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(static_cast<std::uint8_t>(length));
    out.push_back(0);
    out.push_back(0);
    out.push_back(id++);
    out.push_back(0);
    out.insert(out.end(), payload.begin() + static_cast<std::ptrdiff_t>(at),
               payload.begin() + static_cast<std::ptrdiff_t>(at + part));
    at += part;
  } while (at < payload.size());
  return out;
}

std::vector<Token> parse_tokens(const Bytes& stream, std::uint32_t version) {
  std::vector<Token> tokens;
  std::vector<Column> columns;
  Reader in(stream);
  const bool v72 = version >= kTds72;
  while (!in.at_end()) {
    Token t;
    t.type = in.u8();
    switch (t.type) {
      case kEnvChange: {
        std::uint16_t length = in.u16();
        Bytes body = in.bytes(length);
        Reader env(body);
        t.env_type = env.u8();
        bool binary = t.env_type == 7 || t.env_type == 8 || t.env_type == 9 || t.env_type == 10 ||
                      t.env_type == 18;
        if (binary) {
          t.new_value = env.bytes(env.u8());
          t.old_value = env.bytes(env.u8());
        } else {
          t.new_text = env.b_varchar();
          t.old_text = env.b_varchar();
        }
        if (!env.at_end()) throw std::runtime_error("ENVCHANGE length mismatch");
        break;
      }
      case kError:
      case kInfo: {
        std::uint16_t length = in.u16();
        Bytes body = in.bytes(length);
        Reader msg(body);
        t.number = static_cast<std::int32_t>(msg.u32());
        t.state = msg.u8();
        t.severity = msg.u8();
        t.text = msg.ucs2(msg.u16());
        t.server = msg.b_varchar();
        t.procedure = msg.b_varchar();
        t.line = v72 ? msg.u32() : msg.u16();
        if (!msg.at_end()) throw std::runtime_error("message token length mismatch");
        break;
      }
      case kLoginAck: {
        std::uint16_t length = in.u16();
        Bytes body = in.bytes(length);
        Reader ack(body);
        ack.u8();  // interface
        Bytes v = ack.bytes(4);
        t.tds_version = (std::uint32_t{v[0]} << 24) | (v[1] << 16) | (v[2] << 8) | v[3];
        t.program = ack.b_varchar();
        t.program_version = ack.bytes(4);
        if (!ack.at_end()) throw std::runtime_error("LOGINACK length mismatch");
        break;
      }
      case kFeatureExtAck:
        while (in.u8() != 0xFF) in.bytes(in.u32());
        break;
      case kColMetadata: {
        std::uint16_t count = in.u16();
        columns.clear();
        for (std::uint16_t i = 0; i < count; ++i) {
          in.le(v72 ? 4 : 2);  // user type
          std::uint16_t flags = in.u16();
          Column column = read_type_info(in, version);
          column.nullable = (flags & 1) != 0;
          column.name = in.b_varchar();
          columns.push_back(column);
        }
        t.columns = columns;
        break;
      }
      case kRow:
        for (const Column& column : columns) t.values.push_back(read_value(in, column));
        break;
      case kDone:
      case kDoneProc:
      case kDoneInProc:
        t.status = in.u16();
        t.command = in.u16();
        t.count = in.le(v72 ? 8 : 4);
        break;
      case kReturnStatus:
        t.return_status = static_cast<std::int32_t>(in.u32());
        break;
      case kReturnValue: {
        t.ordinal = in.u16();
        t.name = in.b_varchar();
        in.u8();             // status
        in.le(v72 ? 4 : 2);  // user type
        in.u16();            // flags
        Column column = read_type_info(in, version);
        t.values.push_back(read_value(in, column));
        break;
      }
      default:
        throw std::runtime_error("unexpected token " + std::to_string(t.type));
    }
    tokens.push_back(std::move(t));
  }
  return tokens;
}

std::vector<Token> Response::of(std::uint8_t type) const {
  std::vector<Token> out;
  for (const Token& t : tokens)
    if (t.type == type) out.push_back(t);
  return out;
}

const Token* Response::first(std::uint8_t type) const {
  for (const Token& t : tokens)
    if (t.type == type) return &t;
  return nullptr;
}

std::uint16_t Response::final_status() const {
  for (auto it = tokens.rbegin(); it != tokens.rend(); ++it)
    if (it->type == kDone || it->type == kDoneProc || it->type == kDoneInProc) return it->status;
  throw std::runtime_error("the response has no DONE token");
}

Client::Client(int port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  timeval timeout{kTimeoutMs / 1000, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  int on = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    throw std::runtime_error("cannot connect to the server");
}

Client::~Client() { close(); }

void Client::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void Client::send(const Bytes& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    ssize_t n = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n <= 0) throw std::runtime_error("send failed");
    at += static_cast<std::size_t>(n);
  }
}

void Client::send_bytewise(const Bytes& bytes) {
  for (std::uint8_t byte : bytes) {
    if (::send(fd_, &byte, 1, MSG_NOSIGNAL) != 1) throw std::runtime_error("send failed");
  }
}

std::optional<Packet> Client::read_packet() {
  auto read_exact = [&](std::uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    while (at < size) {
      ssize_t n = ::recv(fd_, data + at, size - at, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      at += static_cast<std::size_t>(n);
    }
    return true;
  };
  std::uint8_t header[8];
  if (!read_exact(header, 8)) return std::nullopt;
  Packet p;
  p.type = header[0];
  p.status = header[1];
  p.length = static_cast<std::uint16_t>((header[2] << 8) | header[3]);
  p.spid = static_cast<std::uint16_t>((header[4] << 8) | header[5]);
  if (p.length < 8) return std::nullopt;
  p.payload.resize(p.length - 8u);
  if (!read_exact(p.payload.data(), p.payload.size())) return std::nullopt;
  return p;
}

std::optional<std::vector<Packet>> Client::read_packets() {
  std::vector<Packet> packets;
  for (;;) {
    auto packet = read_packet();
    if (!packet) return std::nullopt;
    bool last = (packet->status & 0x01) != 0;
    packets.push_back(std::move(*packet));
    if (last) return packets;
  }
}

Response Client::read_response() {
  auto packets = read_packets();
  if (!packets) throw std::runtime_error("no response from the server");
  Response response;
  response.packets = std::move(*packets);
  Bytes stream;
  for (const Packet& p : response.packets)
    stream.insert(stream.end(), p.payload.begin(), p.payload.end());
  response.tokens = parse_tokens(stream, version_);
  return response;
}

bool Client::closed_by_server() {
  pollfd p{fd_, POLLIN, 0};
  std::uint8_t byte;
  for (;;) {
    if (::poll(&p, 1, kTimeoutMs) <= 0) return false;
    ssize_t n = ::recv(fd_, &byte, 1, 0);
    if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
    if (n < 0) return false;
  }
}

Response Client::login(const LoginFields& fields) {
  send(packetize(kPreLogin, build_prelogin()));
  auto prelogin = read_packets();
  if (!prelogin) throw std::runtime_error("no PRELOGIN answer");
  version_ = fields.version >= kTds74 ? kTds74 : fields.version;
  send(packetize(kLogin7, build_login7(fields)));
  Response response = read_response();
  for (const Token& t : response.tokens)
    if (t.type == kEnvChange && t.env_type == 4) packet_size_ = std::stoul(t.new_text);
  return response;
}

Response Client::request(std::uint8_t type, const Bytes& payload, std::uint8_t first_status) {
  send(packetize(type, payload, packet_size_, first_status));
  return read_response();
}

Response Client::batch(std::u16string_view sql) {
  return request(kSqlBatch, build_sql_batch(sql, version_));
}

}  // namespace tdstest
