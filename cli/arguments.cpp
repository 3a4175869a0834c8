#include "cli/arguments.h"

#include <functional>
#include <set>
#include <string_view>

#include "cli/entry_table.h"

namespace cli {
namespace {

using Setter = std::function<std::string(Options&, const std::string&)>;

struct ValueOption {
  std::string_view name;
  Setter set;  // returns an error text, or "" when the value is good
  bool may_be_empty = false;
};

std::string set_text(std::optional<std::string>& target, const std::string& value) {
  target = value;
  return {};
}

std::vector<ValueOption> make_value_options() {
  std::vector<ValueOption> options;
  for (const EntryRow& row : kEntryRows) {
    options.push_back({row.option,
                       [given = row.given](Options& o, const std::string& v) {
                         return set_text(o.entries.*given, v);
                       },
                       row.may_be_empty});
  }
  std::vector<ValueOption> others = {
      {"--chain-mode",
       [](Options& o, const std::string& v) -> std::string {
         o.entries.chain_mode = chain_mode_from_name(v);
         if (o.entries.chain_mode) return {};
         return "--chain-mode: give single, headquarters or branch";
       }},
      {"--password-file",
       [](Options& o, const std::string& v) { return set_text(o.password_file, v); }},
      {"--config", [](Options& o, const std::string& v) { return set_text(o.config_file, v); }},
      {"--sql-log", [](Options& o, const std::string& v) { return set_text(o.sql_log, v); }},
  };
  options.insert(options.end(), others.begin(), others.end());
  for (const ConnectionRow& row : kConnectionRows) {
    options.push_back({row.option, [&row](Options& o, const std::string& v) {
                         std::string problem = check_connection_setting(row, row.option, v);
                         if (problem.empty()) o.connection.emplace_back(row.setting_key, v);
                         return problem;
                       }});
  }
  return options;
}

const std::vector<ValueOption>& value_options() {
  static const std::vector<ValueOption> options = make_value_options();
  return options;
}

// Options without a value.
struct SwitchOption {
  std::string_view name;
  void (*set)(Options&);
};

constexpr SwitchOption kSwitches[] = {
    {"--replace-existing", [](Options& o) { o.replace_existing = true; }},
    {"--enable-mixed-mode", [](Options& o) { o.enable_mixed_mode = true; }},
    {"--dry-run", [](Options& o) { o.dry_run = true; }},
    {"--json", [](Options& o) { o.json = true; }},
    {"--help", [](Options& o) { o.help = true; }},
    {"-h", [](Options& o) { o.help = true; }},
    {"--version", [](Options& o) { o.version = true; }},
};

const SwitchOption* find_switch(std::string_view name) {
  for (const SwitchOption& option : kSwitches)
    if (option.name == name) return &option;
  return nullptr;
}

const ValueOption* find_value_option(std::string_view name) {
  for (const ValueOption& option : value_options())
    if (option.name == name) return &option;
  return nullptr;
}

// A password on the command line would show in the process list: refused by name, and the
// value is never repeated.
bool names_a_password(std::string_view name) {
  return name == "--password" || name == "--sa-password" || name == "--admin-password";
}

// Only a word that reads as an option name is repeated in an error ("-pSecret" is not).
bool looks_like_option_name(std::string_view name) {
  if (name.size() < 3 || name.size() > 40 || name.substr(0, 2) != "--") return false;
  for (char c : name.substr(2))
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  return true;
}

}  // namespace

ParsedArguments parse_arguments(const std::vector<std::string>& arguments) {
  ParsedArguments parsed;
  Options& options = parsed.options;
  std::set<std::string, std::less<>> seen;
  auto fail = [&](std::string error) {
    parsed.error = std::move(error);
    return parsed;
  };

  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.size() < 2 || argument[0] != '-') {
      return fail("unexpected argument in position " + std::to_string(i + 1) +
                  " (every entry is given as an option; see --help)");
    }
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    // "-pSecret" names the option by its first two characters only.
    const bool short_password = name.rfind("-p", 0) == 0 && name.rfind("--", 0) != 0;
    if (short_password || names_a_password(name)) {
      return fail((short_password ? std::string("-p") : name) +
                  ": the password is never taken from the command line; set "
                  "DBINSTALL_ADMIN_PASSWORD or use --password-file");
    }
    const ValueOption* option = find_value_option(name);
    const SwitchOption* switch_option = find_switch(name);
    if (option == nullptr && switch_option == nullptr) {
      if (!looks_like_option_name(name))
        return fail("unknown option in position " + std::to_string(i + 1) + " (see --help)");
      return fail("unknown option " + name + " (see --help)");
    }
    if (!seen.insert(name).second) {
      if (name == "--chain-mode") return fail("--chain-mode: two chain modes given; give one");
      return fail(name + " given twice");
    }
    if (switch_option != nullptr) {
      if (equals != std::string::npos) return fail(name + " takes no value");
      switch_option->set(options);
      continue;
    }

    std::string value;
    if (equals != std::string::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size() && arguments[i + 1].rfind("--", 0) != 0) {
      value = arguments[++i];
    } else {
      return fail(name + " needs a value");
    }
    if (value.empty() && !option->may_be_empty) return fail(name + " needs a value");
    if (std::string error = option->set(options, value); !error.empty()) return fail(error);
  }
  return parsed;
}

}  // namespace cli
