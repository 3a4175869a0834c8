// sqlserver_standin: the SQL Server stand-in as a foreground process.
//   sqlserver_standin --port PORT --root DIR --sa-password PASSWORD [options]
// (see command_line.cpp for the options: which kind of SQL Server it plays).
// Prints "standin: listening on ADDRESS:PORT" once it accepts connections; SIGTERM or SIGINT
// stop it cleanly (exit 0). SIGHUP restarts it in place, as a restart of the SQL Server
// service: every connection ends, the server starts again from its root on the same port
// (reading LoginMode anew), writes the number of restarts so far to ROOT/.standin/restarts and
// prints "standin: restarted". Bad arguments: usage on stderr,
// exit 2.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "standin/engine/engine.h"
#include "standin/engine/release.h"
#include "standin/server/command_line.h"
#include "standin/server/server.h"

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    standin::print_usage(std::cout);
    return 0;
  }
  std::string error;
  auto args = standin::parse_command_line(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!args) {
    std::cerr << "sqlserver_standin: " << error << "\n";
    standin::print_usage(std::cerr);
    return 2;
  }

  // A client that vanishes must not kill the server through a write to its socket.
  std::signal(SIGPIPE, SIG_IGN);
  // SIGTERM, SIGINT and SIGHUP are taken by sigwait below, so block them before any thread
  // starts.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  try {
    std::filesystem::create_directories(args->root);
    // The TDS side plays the same release, and its domain knows the Windows accounts.
    const standin::ReleaseInfo& release = standin::release_info(args->engine.release);
    args->server.tds_version = static_cast<standin::tds::TdsVersion>(release.tds_version);
    args->server.product_version = standin::tds::ServerVersion{
        static_cast<std::uint8_t>(release.major), static_cast<std::uint8_t>(release.minor),
        static_cast<std::uint16_t>(release.build)};
    args->server.windows_accounts = args->engine.windows_logins;
    for (int restarts = 0;; ++restarts) {
      auto engine = standin::make_engine(args->root, args->sa_password, args->engine);
      standin::tds::Server server(*engine, args->server);
      if (restarts == 0) {
        std::cout << "standin: listening on " << server.address() << ":" << server.port()
                  << std::endl;  // the line test harnesses wait for
      } else {
        // For whoever played the restart: how many there have been, once it takes logins.
        std::ofstream(args->root / ".standin" / "restarts") << restarts << "\n";
        std::cout << "standin: restarted" << std::endl;
      }
      // A restart keeps the port, as a service keeps its own.
      args->server.port = server.port();

      int signal_number = 0;
      while (sigwait(&signals, &signal_number) != 0) {
      }
      server.stop();
      if (signal_number != SIGHUP) break;
    }
  } catch (const std::exception& error) {
    std::cerr << "sqlserver_standin: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
