// RPC requests and the procedures that run SQL text with parameters: sp_executesql,
// sp_prepare, sp_execute, sp_prepexec and sp_unprepare.
#include <algorithm>
#include <map>

#include "standin/engine/connection.h"
#include "standin/engine/lexer.h"
#include "standin/engine/parser.h"
#include "standin/engine/server_messages.h"
#include "standin/engine/text_util.h"
#include "standin/engine/values.h"

namespace standin::internal {

namespace {

// The parameter names an sp_executesql declaration lists: "@P1 nvarchar(7),@P2 int OUTPUT";
// with `outputs`, only those declared OUTPUT.
std::vector<std::string> declared_names(const std::string& declaration, bool outputs = false) {
  std::vector<std::string> names;
  int depth = 0;
  bool expect_name = true;
  std::string current;
  for (const auto& token : tokenize(declaration)) {
    if (token.kind == Token::Kind::Symbol) {
      if (token.text == "(") ++depth;
      if (token.text == ")") --depth;
      if (token.text == "," && depth == 0) expect_name = true;
      continue;
    }
    if (expect_name && token.kind == Token::Kind::Variable) {
      current = to_lower_ascii(token.text);
      if (!outputs) names.push_back(current);
    } else if (outputs && token.kind == Token::Kind::Word &&
               (iequals(token.text, "OUTPUT") || iequals(token.text, "OUT"))) {
      names.push_back(current);
    }
    expect_name = false;
  }
  return names;
}

std::string quoted_literal(const Value& value) {
  if (is_null(value)) return "NULL";
  if (std::holds_alternative<std::int64_t>(value)) return value_text(value);
  std::string text = "N'";
  for (char c : std::get<std::string>(value)) {
    text.push_back(c);
    if (c == '\'') text.push_back('\'');
  }
  return text + "'";
}

std::string bracketed(std::string_view name) {
  std::string text = "[";
  for (char c : name) {
    text.push_back(c);
    if (c == ']') text.push_back(']');
  }
  return text + "]";
}

}  // namespace

bool ConnectionImpl::run_sql_procedure(const std::string& procedure,
                                       const std::vector<ProcedureArgumentValue>& arguments,
                                       Output& out, std::vector<ReturnedValue>& outputs) {
  // Fixed leading parameters by position or name; the rest are the statement's own values.
  // Both as indexes into `arguments`.
  struct Bound {
    const std::vector<ProcedureArgumentValue>* arguments;
    std::vector<std::optional<std::size_t>> fixed;
    std::vector<std::size_t> rest;
    std::optional<Value> value(std::size_t slot) const {
      return fixed[slot] ? (*arguments)[*fixed[slot]].value : std::nullopt;
    }
  };
  auto bind = [&](const std::vector<std::string>& names) {
    Bound bound{&arguments, std::vector<std::optional<std::size_t>>(names.size()), {}};
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      auto found = std::find(names.begin(), names.end(), arguments[i].name);
      if (!arguments[i].name.empty() && found != names.end())
        bound.fixed[static_cast<std::size_t>(found - names.begin())] = i;
    }
    // Unnamed arguments fill the slots no name took, in order; past those they are values.
    std::size_t position = 0;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      const auto& argument = arguments[i];
      if (!argument.name.empty()) {
        if (std::find(names.begin(), names.end(), argument.name) == names.end())
          bound.rest.push_back(i);
        continue;
      }
      while (position < names.size() && bound.fixed[position]) ++position;
      if (position < names.size()) {
        bound.fixed[position++] = i;
      } else {
        bound.rest.push_back(i);
      }
    }
    return bound;
  };
  auto text = [](const std::optional<Value>& value) {
    return value && !is_null(*value) ? value_text(*value) : std::string();
  };
  auto given = [](const std::optional<Value>& value) { return value && !is_null(*value); };
  auto handle_of = [&](const std::optional<Value>& value) -> std::int64_t {
    if (!given(value)) fail(msg::parameter_missing(procedure, "@handle"));
    return value_integer(*value);
  };
  auto prepare = [&](const Bound& bound) {
    std::string declaration = text(bound.value(1));
    std::string statement = text(bound.value(2));
    parse_batch(statement, session_.quoted_identifier);  // syntax errors show at prepare time
    declared_names(declaration);
    std::int64_t handle = next_handle_++;
    prepared_[handle] = {statement, declaration};
    outputs.push_back({{"@handle", handle, true}, bound.fixed[0]});
    return handle;
  };

  try {
    if (procedure == "sp_executesql") {
      Bound bound = bind({"@stmt", "@params"});
      if (!given(bound.value(0))) bound = bind({"@statement", "@params"});
      if (!given(bound.value(0))) fail(msg::parameter_missing(procedure, "@statement"));
      return execute_with_parameters(procedure, text(bound.value(0)), text(bound.value(1)),
                                     arguments, bound.rest, out, outputs);
    }
    if (procedure == "sp_prepare") {
      Bound bound = bind({"@handle", "@params", "@stmt", "@options"});
      if (!bound.rest.empty()) fail(msg::too_many_arguments(procedure));
      if (!given(bound.value(2))) fail(msg::parameter_missing(procedure, "@stmt"));
      prepare(bound);
      return true;
    }
    if (procedure == "sp_prepexec") {
      Bound bound = bind({"@handle", "@params", "@stmt"});
      if (!given(bound.value(2))) fail(msg::parameter_missing(procedure, "@stmt"));
      prepare(bound);
      return execute_with_parameters(procedure, text(bound.value(2)), text(bound.value(1)),
                                     arguments, bound.rest, out, outputs);
    }
    if (procedure == "sp_execute" || procedure == "sp_unprepare") {
      Bound bound = bind({"@handle"});
      std::int64_t handle = handle_of(bound.value(0));
      auto found = prepared_.find(handle);
      if (found == prepared_.end())
        fail(make_message(
            8179, 16,
            "Could not find prepared statement with handle " + std::to_string(handle) + "."));
      if (procedure == "sp_unprepare") {
        prepared_.erase(found);
        return true;
      }
      Prepared statement = found->second;
      return execute_with_parameters(procedure, statement.text, statement.declaration, arguments,
                                     bound.rest, out, outputs);
    }
  } catch (const StatementFailure& failure) {
    for (auto message : failure.messages) {
      message.procedure = procedure;
      out.message(message);
    }
    out.done(true, std::nullopt);
    return false;
  }
  return false;
}

bool ConnectionImpl::execute_with_parameters(const std::string& procedure, const std::string& text,
                                             const std::string& declaration,
                                             const std::vector<ProcedureArgumentValue>& arguments,
                                             const std::vector<std::size_t>& values, Output& out,
                                             std::vector<ReturnedValue>& outputs) {
  std::vector<std::string> names = declared_names(declaration);
  Parameters parameters;
  std::map<std::string, std::size_t> passed_as_output;  // the argument each came by
  std::size_t position = 0;
  for (std::size_t index : values) {
    const ProcedureArgumentValue& value = arguments[index];
    std::string name = value.name;
    if (name.empty()) {
      if (position >= names.size()) fail(msg::too_many_arguments(procedure));
      name = names[position++];
    } else if (std::find(names.begin(), names.end(), name) == names.end()) {
      fail(msg::not_a_parameter(name, procedure));
    }
    parameters[name] = value.value.value_or(Value{});
    if (value.output) passed_as_output[name] = index;
  }
  for (const auto& name : names) {
    if (parameters.count(name) == 0)
      fail(make_message(8178, 16,
                        "The parameterized query '(" + declaration + ")" + text +
                            "' expects the parameter '" + name + "', which was not supplied."));
  }
  bool ok = run_text(text, parameters, out);
  // OUTPUT parameters go back with the values the statements left in them.
  for (const auto& name : declared_names(declaration, true)) {
    auto passed = passed_as_output.find(name);
    if (passed != passed_as_output.end())
      outputs.push_back({{name, parameters[name], true}, passed->second});
  }
  return ok;
}

void ConnectionImpl::execute_rpc(std::string_view procedure,
                                 const std::vector<RpcParameter>& parameters, Output& out) {
  std::vector<ProcedureArgumentValue> arguments;
  for (const auto& parameter : parameters) {
    std::string name = to_lower_ascii(parameter.name);
    if (!name.empty() && name[0] != '@') name.insert(name.begin(), '@');
    arguments.push_back({name, parameter.value, parameter.output});
  }
  // The name as a client may send it: "sp_executesql", "master.dbo.sp_addlogin", "[dbo].[x]".
  ObjectName name;
  std::string part;
  bool in_brackets = false;
  for (std::size_t i = 0; i < procedure.size(); ++i) {
    char c = procedure[i];
    if (c == '[' && !in_brackets) {
      in_brackets = true;
    } else if (c == ']' && in_brackets) {
      if (i + 1 < procedure.size() && procedure[i + 1] == ']') {
        part.push_back(']');
        ++i;
      } else {
        in_brackets = false;
      }
    } else if (c == '.' && !in_brackets) {
      name.parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  name.parts.push_back(part);

  std::string short_name;
  {
    std::lock_guard lock(server_->mutex);
    short_name = procedure_short_name(name, server_->catalog);
  }
  // Once the call is over, whatever became of it, it is no longer held.
  struct HeldMarkGuard {
    ConnectionImpl& connection;
    ~HeldMarkGuard() { connection.clear_held_mark(); }
  } held_guard{*this};
  // Statements inside sp_executesql and its kin meet the faults one by one; any other
  // procedure meets them as the EXEC statement the call amounts to.
  if (!is_sql_procedure(short_name)) {
    std::string text = "exec ";
    for (std::size_t i = 0; i < name.parts.size(); ++i)
      text += (i > 0 ? "." : "") + bracketed(name.parts[i]);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      text += i == 0 ? " " : ", ";
      if (!arguments[i].name.empty()) text += arguments[i].name + " = ";
      text += quoted_literal(*arguments[i].value);
    }
    if (!apply_faults(text, nullptr, 1, out)) return;
  }
  try {
    call_procedure(name, arguments, out);
  } catch (const StatementFailure& failure) {  // no such procedure
    for (const auto& message : failure.messages) out.message(message);
    out.done(true, std::nullopt);
  } catch (const std::exception& problem) {
    out.message(
        msg::server_problem(std::string("The stand-in failed on this call: ") + problem.what()));
    out.done(true, std::nullopt);
  }
}

}  // namespace standin::internal
