// sqlserver_standin: the SQL Server stand-in as a foreground process.
//   sqlserver_standin --port PORT --root DIR --sa-password PASSWORD [--listen ADDRESS]
//                     [--windows-auth-only]
// Prints "standin: listening on ADDRESS:PORT" once it accepts connections; SIGTERM or SIGINT
// stop it cleanly (exit 0). Bad arguments: usage on stderr, exit 2.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "standin/engine/engine.h"
#include "standin/server/server.h"

namespace {

struct Arguments {
  int port = 0;
  std::filesystem::path root;
  std::string sa_password;
  std::string listen = "127.0.0.1";
  standin::EngineOptions engine;
};

void print_usage(std::ostream& out) {
  out << "usage: sqlserver_standin --port PORT --root DIR --sa-password PASSWORD"
         " [--listen ADDRESS] [--windows-auth-only]\n"
         "  --port PORT             TCP port to listen on (0: any free port)\n"
         "  --root DIR              directory holding the server's catalog and files\n"
         "  --sa-password PASSWORD  password of the sa login\n"
         "  --listen ADDRESS        address to listen on (default 127.0.0.1)\n"
         "  --windows-auth-only     Windows Authentication mode: every SQL Server login fails\n";
}

std::optional<int> parse_port(const std::string& text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  int port = std::stoi(text);
  if (port > 65535) return std::nullopt;
  return port;
}

std::optional<Arguments> parse_arguments(int argc, char** argv) {
  Arguments args;
  bool have_port = false, have_root = false, have_password = false;
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    if (option == "--windows-auth-only") {
      args.engine.windows_authentication_only = true;
      continue;
    }
    if (i + 1 >= argc) return std::nullopt;
    std::string value = argv[++i];
    if (option == "--port") {
      auto port = parse_port(value);
      if (!port) return std::nullopt;
      args.port = *port;
      have_port = true;
    } else if (option == "--root" && !value.empty()) {
      args.root = value;
      have_root = true;
    } else if (option == "--sa-password") {
      args.sa_password = value;
      have_password = true;
    } else if (option == "--listen" && !value.empty()) {
      args.listen = value;
    } else {
      return std::nullopt;
    }
  }
  if (!have_port || !have_root || !have_password) return std::nullopt;
  return args;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    print_usage(std::cout);
    return 0;
  }
  auto args = parse_arguments(argc, argv);
  if (!args) {
    print_usage(std::cerr);
    return 2;
  }

  // A client that vanishes must not kill the server through a write to its socket.
  std::signal(SIGPIPE, SIG_IGN);
  // SIGTERM and SIGINT are taken by sigwait below, so block them before any thread starts.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  try {
    std::filesystem::create_directories(args->root);
    auto engine = standin::make_engine(args->root, args->sa_password, args->engine);
    standin::tds::Server server(*engine, {args->listen, args->port});
    std::cout << "standin: listening on " << server.address() << ":" << server.port()
              << std::endl;  // the line test harnesses wait for

    int signal_number = 0;
    while (sigwait(&stop_signals, &signal_number) != 0) {
    }
    server.stop();
  } catch (const std::exception& error) {
    std::cerr << "sqlserver_standin: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
