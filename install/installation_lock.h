// One installation at a time per server and database: two installers overwriting the same
// database at once can each take the other's new database for the old one, and lose the store's
// data between them. The lock is SQL Server's application lock, owned by a connection of its
// own, since the installation's connection is closed and opened again as it goes; the server
// lets go of it when that connection ends, so a killed installer never leaves it behind.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "install/entries.h"
#include "install/events.h"
#include "install/outcome.h"
#include "install/server.h"
#include "runtime/session.h"

namespace install {

// The lock's resource: the database's name, its ASCII letters folded, since SQL Server compares
// a resource byte for byte and database names without regard to case.
std::string installation_lock_resource(std::string_view database);

// Who holds the lock, as far as the server tells: the holder's machine and the time it
// connected, each empty when not told.
struct LockHolder {
  std::string machine;
  std::string since;
};

// The refusal when another installation holds the lock.
Refusal another_installation_refusal(const std::string& database, const LockHolder& holder);

class InstallationLock {
 public:
  InstallationLock(rt::Session& session, const Entries& entries, Events& events);
  ~InstallationLock();
  InstallationLock(const InstallationLock&) = delete;
  InstallationLock& operator=(const InstallationLock&) = delete;

  // Takes the lock on a connection of its own as the administrator: a refusal when another
  // installation holds it. Where the lock cannot be asked for (no second connection, an error
  // of the server) the log says so and the installation goes on, as after a skipped check.
  // A dry run only reports it: it changes nothing and must not hold off a real installation.
  std::optional<Refusal> take();
  // Gives it back and closes its connection; nothing when it is not held.
  void release();

 private:
  LockHolder holder();
  void skipped(std::string_view reason);

  const Entries& entries_;
  Events& events_;
  Server server_;
  bool held_ = false;
};

}  // namespace install
