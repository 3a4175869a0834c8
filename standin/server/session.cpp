#include "standin/server/session.h"

#include <algorithm>
#include <cstdio>

#include "standin/server/collation.h"
#include "standin/server/login7.h"
#include "standin/server/prelogin.h"
#include "standin/server/sql_batch.h"
#include "standin/server/transaction_request.h"

namespace standin::tds {
namespace {

constexpr int kMessageUntrustedDomain = 18452;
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
                 std::size_t max_message_bytes)
    : reader_(fd, max_message_bytes), writer_(fd), engine_(engine), identity_(identity) {}

void Session::run() {
  auto request = reader_.next();
  if (!request) return;
  if (request->type == PacketType::PreLogin) {
    try {
      parse_prelogin(request->payload);
    } catch (const ProtocolError&) {
      return;  // not a PRELOGIN table: nothing this server can answer
    }
    writer_.buffer() = build_prelogin_response(identity_.version);
    writer_.end_message();
    request = reader_.next();
    if (!request) return;
  }
  // Anything but a LOGIN7 now (a TLS handshake from a client that insists on encryption, an
  // old-style login) ends the connection.
  if (request->type != PacketType::Login7 || !log_in(*request)) return;
  while (auto next = reader_.next()) {
    if (!serve(*next) || writer_.failed()) return;
  }
}

bool Session::log_in(const ClientMessage& request) {
  Login7 login;
  try {
    login = parse_login7(request.payload);
    version_ = negotiate_version(login.tds_version);
  } catch (const ProtocolError&) {
    return false;
  }
  TokenWriter tokens(version_, writer_.buffer());

  std::vector<Message> failures;
  if (login.integrated_security() || login.has_sspi) {
    failures.push_back(error_message(kMessageUntrustedDomain,
                                     "Login failed. The login is from an untrusted domain and "
                                     "cannot be used with Integrated authentication."));
    failures.back().severity = 14;
  } else {
    Engine::LoginRequest login_request{login.user, login.password, login.database,
                                       login.host, login.app,      login.odbc()};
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
