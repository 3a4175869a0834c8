// The stand-in program's command line: which server it plays and where it listens.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "standin/engine/engine.h"
#include "standin/server/server.h"

namespace standin {

struct CommandLine {
  std::filesystem::path root;
  std::string sa_password;
  EngineOptions engine;
  tds::ServerOptions server;
};

// The options after the program's name; nullopt with `error` set when they do not read.
std::optional<CommandLine> parse_command_line(const std::vector<std::string>& arguments,
                                              std::string& error);
void print_usage(std::ostream& out);

}  // namespace standin
