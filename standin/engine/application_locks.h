// Application locks (sp_getapplock): named locks of a database that a session, or its
// transaction, holds in the modes of SQL Server's lock manager. Requests are served in the
// order they came, so a stream of shared requests cannot starve an exclusive one. Not
// thread-safe: the server mutex guards it.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin::internal {

enum class LockMode {
  NoLock,
  IntentShared,
  Shared,
  Update,
  IntentExclusive,
  SharedIntentExclusive,
  UpdateIntentExclusive,
  Exclusive,
};

// One of the five modes a client may ask for ("Shared" ... "Exclusive", any case).
std::optional<LockMode> requestable_lock_mode(std::string_view name);
std::string lock_mode_name(LockMode mode);          // "IntentShared", as APPLOCK_MODE answers
std::string lock_mode_abbreviation(LockMode mode);  // "IS", as sys.dm_tran_locks shows it
bool lock_modes_compatible(LockMode a, LockMode b);
// What an owner holds after asking again in another mode: the weakest mode covering both.
LockMode lock_mode_union(LockMode a, LockMode b);

enum class LockOwner { Transaction, Session };
std::optional<LockOwner> lock_owner_named(std::string_view name);  // "Transaction", "Session"

struct ApplicationLockKey {
  int database_id = 0;
  std::string principal;  // lower case: "public", "dbo"
  std::string resource;   // compared byte for byte: names are case-sensitive
  friend auto operator<=>(const ApplicationLockKey&, const ApplicationLockKey&) = default;
};

// What one owner has of one resource: a granted mode, and a mode it waits for.
struct ApplicationLockRequest {
  ApplicationLockKey key;
  int spid = 0;
  LockOwner owner = LockOwner::Session;
  LockMode granted = LockMode::NoLock;
  LockMode waiting_for = LockMode::NoLock;  // NoLock: not waiting
  int references = 0;                       // grants not yet released
  std::uint64_t ticket = 0;                 // when it began to wait
};

class ApplicationLocks {
 public:
  // Asks for `mode`; true when granted at once. Otherwise the request waits: try_grant()
  // later, or abandon() it.
  bool request(const ApplicationLockKey& key, int spid, LockOwner owner, LockMode mode);
  bool try_grant(const ApplicationLockKey& key, int spid, LockOwner owner);
  void abandon(const ApplicationLockKey& key, int spid, LockOwner owner);
  // Gives back one grant; false when the owner holds none.
  bool release(const ApplicationLockKey& key, int spid, LockOwner owner);
  // Everything a session holds or waits for (it logged out), or only its transaction's.
  void release_all(int spid, std::optional<LockOwner> only = std::nullopt);
  LockMode held_mode(const ApplicationLockKey& key, int spid, LockOwner owner) const;
  // Whether the owner's waiting request waits, through others' waits, for its own session: a
  // deadlock, which no release will end.
  bool in_deadlock(const ApplicationLockKey& key, int spid, LockOwner owner) const;
  // Whether the owner would be granted `mode` now, without waiting.
  bool grantable(const ApplicationLockKey& key, int spid, LockOwner owner, LockMode mode) const;
  const std::vector<ApplicationLockRequest>& requests() const { return requests_; }

 private:
  ApplicationLockRequest* find(const ApplicationLockKey& key, int spid, LockOwner owner);
  const ApplicationLockRequest* find(const ApplicationLockKey& key, int spid,
                                     LockOwner owner) const;
  // The sessions whose grants, or earlier waits, keep `spid` from having `mode`.
  std::vector<int> blocking_sessions(const ApplicationLockKey& key, int spid, LockMode mode,
                                     std::uint64_t ticket) const;

  std::vector<ApplicationLockRequest> requests_;
  std::uint64_t next_ticket_ = 1;
};

}  // namespace standin::internal
