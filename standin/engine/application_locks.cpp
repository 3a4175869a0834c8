#include "standin/engine/application_locks.h"

#include <algorithm>
#include <limits>

#include "standin/engine/text_util.h"

namespace standin::internal {

namespace {

// Every mode but Exclusive is a level of reading (none, intent, shared, update) with or
// without an intent to change parts: IntentExclusive is intent with it, SharedIntentExclusive
// shared with it. Compatibility and union follow from the two.
struct ModeParts {
  int read = 0;  // 0 none, 1 intent-shared, 2 shared, 3 update
  bool intent_exclusive = false;
};

ModeParts parts_of(LockMode mode) {
  switch (mode) {
    case LockMode::NoLock:
      return {0, false};
    case LockMode::IntentShared:
      return {1, false};
    case LockMode::Shared:
      return {2, false};
    case LockMode::Update:
      return {3, false};
    case LockMode::IntentExclusive:
      return {1, true};
    case LockMode::SharedIntentExclusive:
      return {2, true};
    case LockMode::UpdateIntentExclusive:
      return {3, true};
    case LockMode::Exclusive:
      break;
  }
  return {3, true};
}

LockMode mode_of(ModeParts parts) {
  if (parts.intent_exclusive) {
    if (parts.read == 3) return LockMode::UpdateIntentExclusive;
    if (parts.read == 2) return LockMode::SharedIntentExclusive;
    return LockMode::IntentExclusive;
  }
  static constexpr LockMode kReading[] = {LockMode::NoLock, LockMode::IntentShared,
                                          LockMode::Shared, LockMode::Update};
  return kReading[parts.read];
}

}  // namespace

std::optional<LockMode> requestable_lock_mode(std::string_view name) {
  for (LockMode mode : {LockMode::Shared, LockMode::Update, LockMode::IntentShared,
                        LockMode::IntentExclusive, LockMode::Exclusive})
    if (iequals(lock_mode_name(mode), name)) return mode;
  return std::nullopt;
}

std::string lock_mode_name(LockMode mode) {
  switch (mode) {
    case LockMode::NoLock:
      return "NoLock";
    case LockMode::IntentShared:
      return "IntentShared";
    case LockMode::Shared:
      return "Shared";
    case LockMode::Update:
      return "Update";
    case LockMode::IntentExclusive:
      return "IntentExclusive";
    case LockMode::SharedIntentExclusive:
      return "SharedIntentExclusive";
    case LockMode::UpdateIntentExclusive:
      return "UpdateIntentExclusive";
    case LockMode::Exclusive:
      return "Exclusive";
  }
  return "NoLock";
}

std::string lock_mode_abbreviation(LockMode mode) {
  switch (mode) {
    case LockMode::NoLock:
      return "NULL";
    case LockMode::IntentShared:
      return "IS";
    case LockMode::Shared:
      return "S";
    case LockMode::Update:
      return "U";
    case LockMode::IntentExclusive:
      return "IX";
    case LockMode::SharedIntentExclusive:
      return "SIX";
    case LockMode::UpdateIntentExclusive:
      return "UIX";
    case LockMode::Exclusive:
      return "X";
  }
  return "NULL";
}

bool lock_modes_compatible(LockMode a, LockMode b) {
  if (a == LockMode::NoLock || b == LockMode::NoLock) return true;
  if (a == LockMode::Exclusive || b == LockMode::Exclusive) return false;
  ModeParts first = parts_of(a);
  ModeParts second = parts_of(b);
  // An intent to change parts allows others only intent to read; two updaters exclude each other.
  if (first.intent_exclusive && second.read > 1) return false;
  if (second.intent_exclusive && first.read > 1) return false;
  return !(first.read == 3 && second.read == 3);
}

LockMode lock_mode_union(LockMode a, LockMode b) {
  if (a == LockMode::Exclusive || b == LockMode::Exclusive) return LockMode::Exclusive;
  ModeParts first = parts_of(a);
  ModeParts second = parts_of(b);
  return mode_of(
      {std::max(first.read, second.read), first.intent_exclusive || second.intent_exclusive});
}

std::optional<LockOwner> lock_owner_named(std::string_view name) {
  if (iequals(name, "Transaction")) return LockOwner::Transaction;
  if (iequals(name, "Session")) return LockOwner::Session;
  return std::nullopt;
}

ApplicationLockRequest* ApplicationLocks::find(const ApplicationLockKey& key, int spid,
                                               LockOwner owner) {
  auto found = std::find_if(requests_.begin(), requests_.end(), [&](const auto& request) {
    return request.key == key && request.spid == spid && request.owner == owner;
  });
  return found == requests_.end() ? nullptr : &*found;
}

const ApplicationLockRequest* ApplicationLocks::find(const ApplicationLockKey& key, int spid,
                                                     LockOwner owner) const {
  return const_cast<ApplicationLocks*>(this)->find(key, spid, owner);
}

// A session never waits for itself; others' grants must allow the mode, and so must what
// others began to wait for earlier.
std::vector<int> ApplicationLocks::blocking_sessions(const ApplicationLockKey& key, int spid,
                                                     LockMode mode, std::uint64_t ticket) const {
  std::vector<int> sessions;
  for (const auto& other : requests_) {
    if (other.key != key || other.spid == spid) continue;
    bool earlier_wait = other.waiting_for != LockMode::NoLock && other.ticket < ticket &&
                        !lock_modes_compatible(other.waiting_for, mode);
    if (!lock_modes_compatible(other.granted, mode) || earlier_wait) sessions.push_back(other.spid);
  }
  return sessions;
}

bool ApplicationLocks::in_deadlock(const ApplicationLockKey& key, int spid, LockOwner owner) const {
  const ApplicationLockRequest* waiting = find(key, spid, owner);
  if (waiting == nullptr || waiting->waiting_for == LockMode::NoLock) return false;
  std::vector<int> pending = blocking_sessions(
      key, spid, lock_mode_union(waiting->granted, waiting->waiting_for), waiting->ticket);
  std::vector<int> seen;
  while (!pending.empty()) {
    int session = pending.back();
    pending.pop_back();
    if (session == spid) return true;
    if (std::find(seen.begin(), seen.end(), session) != seen.end()) continue;
    seen.push_back(session);
    for (const auto& request : requests_) {
      if (request.spid != session || request.waiting_for == LockMode::NoLock) continue;
      auto more =
          blocking_sessions(request.key, session,
                            lock_mode_union(request.granted, request.waiting_for), request.ticket);
      pending.insert(pending.end(), more.begin(), more.end());
    }
  }
  return false;
}

bool ApplicationLocks::request(const ApplicationLockKey& key, int spid, LockOwner owner,
                               LockMode mode) {
  ApplicationLockRequest* entry = find(key, spid, owner);
  if (entry == nullptr) {
    requests_.push_back({key, spid, owner});
    entry = &requests_.back();
  }
  entry->waiting_for = mode;
  entry->ticket = next_ticket_++;
  return try_grant(key, spid, owner);
}

bool ApplicationLocks::try_grant(const ApplicationLockKey& key, int spid, LockOwner owner) {
  ApplicationLockRequest* entry = find(key, spid, owner);
  if (entry == nullptr || entry->waiting_for == LockMode::NoLock) return false;
  LockMode wanted = lock_mode_union(entry->granted, entry->waiting_for);
  if (!blocking_sessions(key, spid, wanted, entry->ticket).empty()) return false;
  entry->granted = wanted;
  entry->waiting_for = LockMode::NoLock;
  ++entry->references;
  return true;
}

void ApplicationLocks::abandon(const ApplicationLockKey& key, int spid, LockOwner owner) {
  ApplicationLockRequest* entry = find(key, spid, owner);
  if (entry == nullptr) return;
  entry->waiting_for = LockMode::NoLock;
  if (entry->references == 0) requests_.erase(requests_.begin() + (entry - requests_.data()));
}

bool ApplicationLocks::release(const ApplicationLockKey& key, int spid, LockOwner owner) {
  ApplicationLockRequest* entry = find(key, spid, owner);
  if (entry == nullptr || entry->references == 0) return false;
  // The mode stays as strong as it became until the last grant is given back.
  if (--entry->references == 0) {
    entry->granted = LockMode::NoLock;
    if (entry->waiting_for == LockMode::NoLock)
      requests_.erase(requests_.begin() + (entry - requests_.data()));
  }
  return true;
}

void ApplicationLocks::release_all(int spid, std::optional<LockOwner> only) {
  std::erase_if(requests_, [&](const auto& request) {
    return request.spid == spid && (!only || request.owner == *only);
  });
}

LockMode ApplicationLocks::held_mode(const ApplicationLockKey& key, int spid,
                                     LockOwner owner) const {
  const ApplicationLockRequest* entry = find(key, spid, owner);
  return entry == nullptr ? LockMode::NoLock : entry->granted;
}

bool ApplicationLocks::grantable(const ApplicationLockKey& key, int spid, LockOwner owner,
                                 LockMode mode) const {
  LockMode wanted = lock_mode_union(held_mode(key, spid, owner), mode);
  return blocking_sessions(key, spid, wanted, std::numeric_limits<std::uint64_t>::max()).empty();
}

}  // namespace standin::internal
