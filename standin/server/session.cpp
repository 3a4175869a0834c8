#include "standin/server/session.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>

#include "standin/server/collation.h"
#include "standin/server/ntlm_check.h"
#include "standin/server/ntlm_messages.h"
#include "standin/server/prelogin.h"
#include "standin/server/sql_batch.h"
#include "standin/server/transaction_request.h"

namespace standin::tds {
namespace {

constexpr int kMessageUntrustedDomain = 18452;
constexpr int kMessageLoginFailed = 18456;
constexpr int kMessageNoDtc = 8501;
constexpr int kMessageEngineFailure = 50000;

Message error_message(int number, std::string text) {
  Message message;
  message.number = number;
  message.severity = 16;
  message.state = 1;
  message.text = std::move(text);
  return message;
}

Message protocol_message(const ProtocolError& error) {
  std::string text = error.what();
  if (error.number == kMessageBadStream)
    text = "The incoming tabular data stream (TDS) protocol stream is incorrect. " + text;
  return error_message(error.number, std::move(text));
}

std::string bracketed(const std::string& name) {
  std::string out = "[";
  for (char c : name) {
    out += c;
    if (c == ']') out += ']';
  }
  return out + "]";
}

// Forwards only what the client must see of statements the session runs for itself.
class QuietOutput final : public Output {
 public:
  explicit QuietOutput(ResponseOutput& out) : out_(out) {}
  bool failed() const { return failed_; }

  void message(const Message& message) override {
    if (message.severity > 10) failed_ = true;
    out_.message(message);
  }
  void columns(const std::vector<Column>&) override {}
  void row(const std::vector<Value>&) override {}
  void done(bool error, std::optional<std::int64_t>) override { failed_ = failed_ || error; }
  void database_changed(const std::string& old_name, const std::string& new_name) override {
    out_.database_changed(old_name, new_name);
  }
  void flush() override { out_.flush(); }

 private:
  ResponseOutput& out_;
  bool failed_ = false;
};

}  // namespace

Session::Session(int fd, Engine& engine, const ServerIdentity& identity,
                 const ServerOptions& options, SSL_CTX* tls_context)
    : socket_(fd),
      reader_(socket_, options.max_message_bytes),
      writer_(socket_),
      engine_(engine),
      identity_(identity),
      options_(options),
      tls_context_(tls_context) {}

void Session::run() {
  auto request = open();
  // Anything but a LOGIN7 now (an old-style login, a client that went on talking TLS to a
  // server that offered none) ends the connection.
  if (!request || request->type != PacketType::Login7 || !log_in(*request)) return;
  while (auto next = reader_.next()) {
    if (!serve(*next) || writer_.failed()) return;
  }
}

std::optional<ClientMessage> Session::open() {
  auto request = reader_.next();
  if (!request) return std::nullopt;
  if (request->type != PacketType::PreLogin) {
    // A login without PRELOGIN cannot be encrypted.
    if (options_.force_encryption) return std::nullopt;
    return request;
  }
  EncryptionChoice encryption;
  try {
    encryption =
        choose_encryption(parse_prelogin(request->payload).encryption, options_.force_encryption);
  } catch (const ProtocolError&) {
    return std::nullopt;  // not a PRELOGIN table: nothing this server can answer
  }
  writer_.buffer() = build_prelogin_response(identity_.version, encryption.answer);
  writer_.end_message();
  if (encryption.scope == EncryptionScope::Refused) return std::nullopt;
  if (encryption.scope == EncryptionScope::None) return reader_.next();

  tls_ = std::make_unique<TlsChannel>(tls_context_, socket_);
  if (!tls_->handshake(reader_, writer_)) return std::nullopt;
  reader_.set_channel(*tls_);
  writer_.set_channel(*tls_);
  request = reader_.next();
  if (encryption.scope == EncryptionScope::LoginOnly) {
    // The client drops TLS once its login is sent: the answer and the rest travel plain.
    reader_.set_channel(socket_);
    writer_.set_channel(socket_);
    tls_.reset();
  }
  return request;
}

std::optional<std::string> Session::authenticate_windows(const Login7& login,
                                                         std::vector<Message>& failures,
                                                         bool& broken) {
  NtlmNegotiate negotiate;
  try {
    negotiate = parse_ntlm_negotiate(login.sspi);
  } catch (const ProtocolError&) {
    // Kerberos or another package: this server has no domain to check it with.
    failures.push_back(error_message(kMessageUntrustedDomain,
                                     "Login failed. The login is from an untrusted domain and "
                                     "cannot be used with Integrated authentication."));
    failures.back().severity = 14;
    return std::nullopt;
  }
  NtlmChallengeNonce nonce;
  if (RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) != 1) {
    broken = true;
    return std::nullopt;
  }
  // The machine's name, without a named instance's "\\INSTANCE".
  const std::string computer = identity_.name.substr(0, identity_.name.find('\\'));
  const std::string domain = negotiate.domain.empty() ? computer : negotiate.domain;
  TokenWriter(version_, writer_.buffer()).sspi(build_ntlm_challenge(nonce, domain, computer));
  writer_.end_message();

  auto answer_message = reader_.next();
  if (!answer_message || answer_message->type != PacketType::Sspi) {
    broken = true;
    return std::nullopt;
  }
  NtlmAuthenticate answer;
  try {
    answer = parse_ntlm_authenticate(answer_message->payload);
  } catch (const ProtocolError&) {
    broken = true;
    return std::nullopt;
  }
  const std::string name = answer.domain + "\\" + answer.user;
  for (const WindowsLogin& account : options_.windows_accounts) {
    if (upper_ascii(account.name) == upper_ascii(name) &&
        ntlmv2_answer_matches(answer, nonce, account.password))
      return account.name;
  }
  failures.push_back(error_message(kMessageLoginFailed, "Login failed for user '" + name + "'."));
  failures.back().severity = 14;
  return std::nullopt;
}

bool Session::log_in(const ClientMessage& request) {
  Login7 login;
  try {
    login = parse_login7(request.payload);
    version_ = negotiate_version(login.tds_version, options_.tds_version);
  } catch (const ProtocolError&) {
    return false;
  }
  TokenWriter tokens(version_, writer_.buffer());

  std::vector<Message> failures;
  Engine::LoginRequest login_request{login.user, login.password, login.database,
                                     login.host, login.app,      login.odbc()};
  if (login.integrated_security() || login.has_sspi) {
    bool broken = false;
    auto account = authenticate_windows(login, failures, broken);
    if (broken) return false;
    login_request.user = account.value_or("");
    login_request.password.clear();
    login_request.integrated = true;
  }
  if (failures.empty()) {
    try {
      connection_ = engine_.login_with_messages(login_request, failures);
    } catch (const DropConnection&) {
      return false;
    } catch (const std::exception& error) {
      failures.push_back(error_message(kMessageEngineFailure, error.what()));
    }
  }
  if (!connection_) {
    for (const Message& failure : failures) tokens.message(failure, identity_.name);
    tokens.done(DoneToken::Done, done_status::kError, 0, 0);
    writer_.end_message();
    return false;
  }

  writer_.set_spid(static_cast<std::uint16_t>(connection_->spid()));
  std::string database = connection_->current_database();
  tokens.env_change_text(EnvChange::Database, database, "master");
  Message changed_database{5701, 0, 2, "Changed database context to '" + database + "'.", "", 1};
  tokens.message(changed_database, identity_.name);
  if (has_collations(version_))
    tokens.env_change_bytes(EnvChange::SqlCollation, kServerCollation.bytes(), {});
  tokens.env_change_text(EnvChange::Language, "us_english", "");
  Message changed_language{5703, 0, 1, "Changed language setting to us_english.", "", 1};
  tokens.message(changed_language, identity_.name);
  tokens.login_ack(identity_.version);
  if (version_ == TdsVersion::V7_4 && login.has_feature_ext) tokens.feature_ext_ack_none();
  std::size_t requested = login.packet_size == 0 ? kDefaultPacketSize : login.packet_size;
  std::size_t packet_size = std::clamp(requested, kMinNegotiatedPacketSize, kMaxPacketSize);
  tokens.env_change_text(EnvChange::PacketSize, std::to_string(packet_size),
                         std::to_string(requested));
  tokens.done(DoneToken::Done, done_status::kFinal, 0, 0);
  writer_.end_message();
  writer_.set_packet_size(packet_size);  // from the next message on
  return !writer_.failed();
}

bool Session::serve(const ClientMessage& request) {
  if (request.type == PacketType::Attention) {
    // The request it cancels has already been answered in full: acknowledge all the same.
    TokenWriter(version_, writer_.buffer()).done(DoneToken::Done, done_status::kAttention, 0, 0);
    writer_.end_message();
    return true;
  }
  if (request.type == PacketType::PreLogin || request.type == PacketType::Login7 ||
      request.type == PacketType::PreTds7Login) {
    return false;  // a second login on a logged-in connection
  }

  ResponseOutput out(writer_, reader_, version_, identity_.name);
  if (request.resets_connection())
    out.session_tokens().env_change_bytes(EnvChange::ResetConnectionAck, {}, {});
  try {
    switch (request.type) {
      case PacketType::SqlBatch:
        connection_->execute_batch(parse_sql_batch(request.payload, version_), out);
        break;
      case PacketType::Rpc:
        run_rpc(request, out);
        break;
      case PacketType::TransactionManager:
        run_transaction(request, out);
        break;
      default: {
        char text[96];
        std::snprintf(text, sizeof text, "Requests of packet type 0x%02X are not supported.",
                      static_cast<unsigned>(request.type));
        out.message(protocol_message(ProtocolError(text)));
      }
    }
  } catch (const DropConnection&) {
    return false;
  } catch (const ProtocolError& error) {
    out.message(protocol_message(error));
  } catch (const std::exception& error) {
    out.message(error_message(kMessageEngineFailure, error.what()));
  }
  out.finish();
  return true;
}

void Session::run_rpc(const ClientMessage& request, ResponseOutput& out) {
  std::vector<RpcCall> calls = parse_rpc_request(request.payload, version_);
  for (std::size_t i = 0; i < calls.size() && !out.cancelled(); ++i) {
    const RpcCall& call = calls[i];
    out.begin_procedure(call.parameters, i + 1 < calls.size());
    auto problem = std::find_if(call.parameters.begin(), call.parameters.end(),
                                [](const DecodedParameter& p) { return p.problem.has_value(); });
    if (problem != call.parameters.end()) {
      out.message(protocol_message(*problem->problem));
    } else {
      std::vector<RpcParameter> parameters;
      for (const auto& parameter : call.parameters) parameters.push_back(parameter.parameter);
      connection_->execute_rpc(call.procedure, parameters, out);
    }
    out.end_procedure();
  }
}

bool Session::run_quietly(const std::string& sql, ResponseOutput& out) {
  QuietOutput quiet(out);
  connection_->execute_batch(sql, quiet);
  if (quiet.failed()) out.note_error();
  return !quiet.failed();
}

void Session::run_transaction(const ClientMessage& request, ResponseOutput& out) {
  using Kind = TransactionRequest::Kind;
  TransactionRequest tm = parse_transaction_request(request.payload, version_);

  auto begin = [&](std::uint8_t isolation_level, const std::string& name) {
    std::string sql = isolation_level_statement(isolation_level);
    if (!sql.empty()) sql += ";\n";
    sql += "BEGIN TRANSACTION";
    if (!name.empty()) sql += " " + bracketed(name);
    if (!run_quietly(sql, out)) return;
    ++transaction_counter_;
    transaction_descriptor_.clear();
    for (int i = 0; i < 8; ++i)
      transaction_descriptor_.push_back(static_cast<std::uint8_t>(transaction_counter_ >> (8 * i)));
    out.session_tokens().env_change_bytes(EnvChange::BeginTransaction, transaction_descriptor_, {});
  };
  auto end = [&](const char* statement, EnvChange change) {
    if (!run_quietly(statement, out)) return false;
    out.session_tokens().env_change_bytes(change, {}, transaction_descriptor_);
    transaction_descriptor_.clear();
    return true;
  };

  switch (tm.kind) {
    case Kind::Begin:
      begin(tm.isolation_level, tm.name);
      break;
    case Kind::Commit:
    case Kind::Rollback: {
      bool commit = tm.kind == Kind::Commit;
      if (end(commit ? "COMMIT TRANSACTION" : "ROLLBACK TRANSACTION",
              commit ? EnvChange::CommitTransaction : EnvChange::RollbackTransaction) &&
          tm.begin_after)
        begin(tm.next_isolation_level, tm.next_name);
      break;
    }
    case Kind::Save:
      run_quietly("SAVE TRANSACTION " + bracketed(tm.name), out);
      break;
    default:
      out.message(
          error_message(kMessageNoDtc, "MSDTC on server '" + identity_.name + "' is unavailable."));
  }
}

}  // namespace standin::tds
