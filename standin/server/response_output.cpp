#include "standin/server/response_output.h"

#include <cctype>

namespace standin::tds {
namespace {

constexpr std::uint16_t kCommandSelect = 0xC1;
constexpr int kPercentProcessed = 3211;

bool same_name(const std::string& a, const std::string& b) {
  auto bare = [](const std::string& name) {
    std::string out = name.rfind('@', 0) == 0 ? name.substr(1) : name;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  return bare(a) == bare(b);
}

}  // namespace

ResponseOutput::ResponseOutput(PacketWriter& writer, PacketReader& reader, TdsVersion version,
                               std::string server_name)
    : writer_(writer),
      reader_(reader),
      tokens_(version, writer.buffer()),
      server_name_(std::move(server_name)) {}

bool ResponseOutput::dropping() { return cancelled_ || writer_.failed(); }

bool ResponseOutput::client_gone() { return writer_.failed() || reader_.peer_gone(); }

void ResponseOutput::check_attention() {
  if (cancelled_ || !reader_.take_attention()) return;
  cancelled_ = true;
  writer_.discard();
  pending_done_.reset();
}

void ResponseOutput::before_token() {
  if (!pending_done_) return;
  tokens_.done(DoneToken::Done, pending_done_->status | done_status::kMore, pending_done_->command,
               pending_done_->count);
  pending_done_.reset();
}

void ResponseOutput::after_token() {
  if (!writer_.has_full_packet()) return;
  check_attention();
  if (!cancelled_) writer_.send_full_packets();
}

void ResponseOutput::message(const Message& message) {
  if (message.severity > 10) saw_error_ = procedure_error_ = true;
  if (dropping()) return;
  before_token();
  tokens_.message(message, server_name_);
  // SQL Server ends each "N percent processed." with a DONE of its own, so a client's driver
  // hands the message over (as a result of its own) while the statement goes on.
  if (message.number == kPercentProcessed) {
    tokens_.done(in_procedure_ ? DoneToken::DoneInProc : DoneToken::Done, done_status::kMore, 0, 0);
  }
  after_token();
}

void ResponseOutput::columns(const std::vector<Column>& columns) {
  columns_ = columns;
  statement_had_rows_ = true;
  if (dropping()) return;
  before_token();
  tokens_.column_metadata(columns_);
  after_token();
}

void ResponseOutput::row(const std::vector<Value>& values) {
  if (dropping()) return;
  before_token();
  tokens_.row(columns_, values);
  after_token();
}

void ResponseOutput::done(bool error, std::optional<std::int64_t> row_count) {
  if (error) saw_error_ = procedure_error_ = true;
  check_attention();  // a statement's end is where a cancel takes effect
  std::uint16_t command = statement_had_rows_ ? kCommandSelect : 0;
  statement_had_rows_ = false;
  if (dropping()) return;
  auto status = static_cast<std::uint16_t>((error ? done_status::kError : 0) |
                                           (row_count ? done_status::kCount : 0));
  std::uint64_t count = row_count && *row_count > 0 ? static_cast<std::uint64_t>(*row_count) : 0;
  if (in_procedure_ && procedure_closed_) return;  // the call is over already
  if (in_procedure_ && status_sent_) {
    close_procedure(error, row_count);  // the done() that ends the call
    return;
  }
  before_token();
  if (in_procedure_) {
    tokens_.done(DoneToken::DoneInProc, status | done_status::kMore, command, count);
    after_token();
  } else {
    pending_done_ = PendingDone{status, command, count};
  }
}

void ResponseOutput::database_changed(const std::string& old_name, const std::string& new_name) {
  if (dropping()) return;
  before_token();
  tokens_.env_change_text(EnvChange::Database, new_name, old_name);
  after_token();
}

void ResponseOutput::flush() {
  check_attention();
  if (dropping()) return;
  writer_.flush();  // a held DONE stays back: the message is not over
}

void ResponseOutput::return_status(int status) {
  if (!in_procedure_ || status_sent_) return;
  status_sent_ = true;
  if (dropping()) return;
  before_token();
  tokens_.return_status(status);
  after_token();
}

void ResponseOutput::return_value(const RpcParameter& parameter) {
  if (!in_procedure_) return;
  // The parameter's position in the call: by name, else the first output not yet returned.
  std::size_t ordinal = parameters_->size();
  for (std::size_t i = 0; i < parameters_->size(); ++i) {
    if (returned_[i] || !(*parameters_)[i].parameter.output) continue;
    if (ordinal == parameters_->size()) ordinal = i;
    if (!parameter.name.empty() && same_name((*parameters_)[i].parameter.name, parameter.name)) {
      ordinal = i;
      break;
    }
  }
  if (ordinal < returned_.size()) returned_[ordinal] = true;
  if (dropping()) return;
  before_token();
  tokens_.return_value(static_cast<std::uint16_t>(ordinal < parameters_->size() ? ordinal : 0),
                       parameter.name, parameter.value);
  after_token();
}

void ResponseOutput::begin_procedure(const std::vector<DecodedParameter>& parameters,
                                     bool more_calls) {
  in_procedure_ = true;
  parameters_ = &parameters;
  returned_.assign(parameters.size(), false);
  more_calls_ = more_calls;
  status_sent_ = false;
  procedure_closed_ = false;
  procedure_error_ = false;
}

void ResponseOutput::close_procedure(bool error, std::optional<std::int64_t> row_count) {
  procedure_closed_ = true;
  final_done_written_ = !more_calls_;
  if (dropping()) return;
  before_token();
  for (std::size_t i = 0; i < parameters_->size(); ++i) {
    const DecodedParameter& parameter = (*parameters_)[i];
    if (!parameter.parameter.output || returned_[i]) continue;
    returned_[i] = true;
    tokens_.return_value_raw(static_cast<std::uint16_t>(i), parameter.parameter.name,
                             parameter.type_info, parameter.raw_value);
  }
  auto status = static_cast<std::uint16_t>(((error || procedure_error_) ? done_status::kError : 0) |
                                           (more_calls_ ? done_status::kMore : 0) |
                                           (row_count ? done_status::kCount : 0));
  std::uint64_t count = row_count && *row_count > 0 ? static_cast<std::uint64_t>(*row_count) : 0;
  tokens_.done(DoneToken::DoneProc, status, 0, count);
  after_token();
}

void ResponseOutput::end_procedure() {
  if (!procedure_closed_) {
    if (!status_sent_) return_status(procedure_error_ ? 1 : 0);
    close_procedure(false, std::nullopt);
  }
  in_procedure_ = false;
  parameters_ = nullptr;
}

TokenWriter& ResponseOutput::session_tokens() { return tokens_; }

void ResponseOutput::finish() {
  check_attention();
  if (writer_.failed()) return;
  if (cancelled_) {
    writer_.discard();
    tokens_.done(DoneToken::Done, done_status::kAttention, 0, 0);
  } else if (pending_done_) {
    tokens_.done(DoneToken::Done, pending_done_->status, pending_done_->command,
                 pending_done_->count);
    pending_done_.reset();
  } else if (!final_done_written_) {
    tokens_.done(DoneToken::Done, saw_error_ ? done_status::kError : done_status::kFinal, 0, 0);
  }
  writer_.end_message();
}

}  // namespace standin::tds
