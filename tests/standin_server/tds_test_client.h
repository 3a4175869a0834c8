// A raw TDS client for tests: builds requests byte by byte and decodes the server's packets
// and tokens, written apart from the server's own encoders so that it checks them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tdstest {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint32_t kTds71 = 0x71000001;
inline constexpr std::uint32_t kTds72 = 0x72090002;
inline constexpr std::uint32_t kTds73A = 0x730A0003;
inline constexpr std::uint32_t kTds73B = 0x730B0003;
inline constexpr std::uint32_t kTds74 = 0x74000004;

enum PacketTypes : std::uint8_t {
  kSqlBatch = 0x01,
  kOldLogin = 0x02,
  kRpc = 0x03,
  kReply = 0x04,
  kAttention = 0x06,
  kTransactionManager = 0x0E,
  kLogin7 = 0x10,
  kSspiMessage = 0x11,
  kPreLogin = 0x12,
};

enum Tokens : std::uint8_t {
  kReturnStatus = 0x79,
  kColMetadata = 0x81,
  kError = 0xAA,
  kInfo = 0xAB,
  kReturnValue = 0xAC,
  kLoginAck = 0xAD,
  kFeatureExtAck = 0xAE,
  kRow = 0xD1,
  kEnvChange = 0xE3,
  kDone = 0xFD,
  kDoneProc = 0xFE,
  kDoneInProc = 0xFF,
};

inline constexpr std::uint16_t kDoneMore = 0x01;
inline constexpr std::uint16_t kDoneError = 0x02;
inline constexpr std::uint16_t kDoneCount = 0x10;
inline constexpr std::uint16_t kDoneAttention = 0x20;

// Little wire helpers.
void put_u8(Bytes& out, std::uint8_t v);
void put_u16le(Bytes& out, std::uint16_t v);
void put_u32le(Bytes& out, std::uint32_t v);
void put_u64le(Bytes& out, std::uint64_t v);
void put_ucs2(Bytes& out, std::u16string_view text);
void put_b_varchar(Bytes& out, std::u16string_view text);
std::string utf8(std::u16string_view text);

struct LoginFields {
  std::u16string host = u"testhost";
  std::u16string user = u"sa";
  std::u16string password = u"Sa-Passw0rd!";
  std::u16string app = u"tds-test";
  std::u16string server = u"127.0.0.1";
  std::u16string library = u"raw";
  std::u16string language;
  std::u16string database;
  std::uint32_t version = kTds74;
  std::uint32_t packet_size = 4096;
  bool odbc = false;
  bool integrated_security = false;
  Bytes sspi;  // Windows authentication's first message (an NTLM NEGOTIATE)
};

Bytes build_prelogin(std::uint8_t encryption = 0x02);
Bytes build_login7(const LoginFields& fields);
// ALL_HEADERS with a transaction descriptor, as TDS 7.2+ requests carry it.
Bytes all_headers();
Bytes build_sql_batch(std::u16string_view sql, std::uint32_t version = kTds74);
// A message cut into packets of at most `packet_size` bytes; `first_status` adds bits (reset
// connection) to the first packet's status.
Bytes packetize(std::uint8_t type, const Bytes& payload, std::size_t packet_size = 4096,
                std::uint8_t first_status = 0);

struct Packet {
  std::uint8_t type = 0;
  std::uint8_t status = 0;
  std::uint16_t length = 0;
  std::uint16_t spid = 0;
  Bytes payload;
};

struct Column {
  std::string name;
  std::uint8_t type = 0;
  std::uint16_t max_length = 0;
  bool nullable = false;
  Bytes collation;
};

struct Token {
  std::uint8_t type = 0;
  // DONE, DONEPROC, DONEINPROC
  std::uint16_t status = 0;
  std::uint16_t command = 0;
  std::uint64_t count = 0;
  // ERROR, INFO
  std::int32_t number = 0;
  std::uint8_t state = 0;
  std::uint8_t severity = 0;
  std::string text;
  std::string server;
  std::string procedure;
  std::uint32_t line = 0;
  // ENVCHANGE
  std::uint8_t env_type = 0;
  Bytes new_value;  // raw bytes; new_text/old_text for the text kinds
  Bytes old_value;
  std::string new_text;
  std::string old_text;
  // LOGINACK
  std::uint32_t tds_version = 0;
  std::string program;
  Bytes program_version;  // major, minor, build high, build low
  // COLMETADATA
  std::vector<Column> columns;
  // ROW and RETURNVALUE: integers as decimal text, nullopt for NULL
  std::vector<std::optional<std::string>> values;
  // RETURNSTATUS, RETURNVALUE
  std::int32_t return_status = 0;
  std::uint16_t ordinal = 0;
  std::string name;
};

struct Response {
  std::vector<Packet> packets;
  std::vector<Token> tokens;

  std::vector<Token> of(std::uint8_t type) const;
  const Token* first(std::uint8_t type) const;
  // The status of the last DONE-family token.
  std::uint16_t final_status() const;
};

// Throws std::runtime_error when the tokens do not decode.
std::vector<Token> parse_tokens(const Bytes& stream, std::uint32_t version);

class Client {
 public:
  explicit Client(int port);  // every wait below is bounded (10 s)
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  void send(const Bytes& bytes);
  void send_bytewise(const Bytes& bytes);  // one TCP write per byte
  // Reads one packet; nullopt when the connection ended or timed out.
  std::optional<Packet> read_packet();
  // Reads packets up to the end of a message; nullopt when the connection ended or timed out.
  std::optional<std::vector<Packet>> read_packets();
  // Reads and decodes one response; throws std::runtime_error when none comes.
  Response read_response();
  // Whether the server closes the connection (waits up to 10 s).
  bool closed_by_server();
  // Shuts the connection abruptly.
  void close();

  Response login(const LoginFields& fields = {});
  Response request(std::uint8_t type, const Bytes& payload, std::uint8_t first_status = 0);
  Response batch(std::u16string_view sql);
  std::uint32_t version() const { return version_; }
  std::size_t packet_size() const { return packet_size_; }

 private:
  int fd_ = -1;
  std::uint32_t version_ = kTds74;
  std::size_t packet_size_ = 4096;
};

}  // namespace tdstest
