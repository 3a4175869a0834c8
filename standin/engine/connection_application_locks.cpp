// sp_getapplock and sp_releaseapplock. A request that must wait waits here, outside the
// server mutex, until the lock is given back, its time runs out, or its client goes away.
#include <chrono>
#include <mutex>

#include "standin/engine/connection.h"
#include "standin/engine/server_messages.h"
#include "standin/engine/text_util.h"
#include "standin/engine/values.h"

namespace standin::internal {

namespace {

constexpr int kRefused = -999;
constexpr int kTimedOut = -1;
constexpr int kDeadlockVictim = -3;
constexpr std::size_t kResourceCharacters = 255;  // @Resource is nvarchar(255)

const std::vector<std::string> kGetParameters = {"@resource", "@lockmode", "@lockowner",
                                                 "@locktimeout", "@dbprincipal"};
const std::vector<std::string> kReleaseParameters = {"@resource", "@lockowner", "@dbprincipal"};

// The checks inside the procedure report as sp_getapplock; the lock manager's own errors as
// the extended procedure it calls.
Message informational(std::string procedure, int number, std::string text) {
  Message message = make_message(number, 10, std::move(text));
  message.procedure = std::move(procedure);
  return message;
}

Message lock_manager_error(int number, std::string text) {
  Message message = make_message(number, 16, std::move(text));
  message.procedure = "xp_userlock";
  return message;
}

std::optional<std::string> text_argument(const std::vector<std::optional<Value>>& values,
                                         std::size_t index) {
  if (!values[index] || is_null(*values[index])) return std::nullopt;
  return value_text(*values[index]);
}

// Longer names are cut to the parameter's 255 characters.
std::string resource_name(std::string name) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if ((static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) continue;
    if (characters++ == kResourceCharacters) {
      name.resize(i);
      break;
    }
  }
  return name;
}

}  // namespace

ConnectionImpl::CallResult ConnectionImpl::call_application_lock_procedure(
    const std::string& name, const std::vector<ProcedureArgumentValue>& arguments, Output& out) {
  session_.last_error = 0;
  int status = kRefused;
  try {
    status = name == "sp_getapplock" ? get_application_lock(arguments, out)
                                     : release_application_lock(arguments, out);
  } catch (StatementFailure& failure) {  // the arguments do not bind (8144, 8145, 201)
    for (auto& message : failure.messages) {
      if (message.procedure.empty()) message.procedure = name;
      out.message(message);
      if (message.severity > 10) session_.last_error = message.number;
    }
  }
  bool error = status == kRefused && session_.last_error != 0;
  out.return_status(status);
  out.done(error, std::nullopt);
  return {error ? Outcome::Failed : Outcome::Ok, status};
}

int ConnectionImpl::get_application_lock(const std::vector<ProcedureArgumentValue>& arguments,
                                         Output& out) {
  const std::string procedure = "sp_getapplock";
  auto values = bind_procedure_arguments(procedure, kGetParameters, arguments);
  auto refuse = [&](const Message& message) {
    out.message(message);
    if (message.severity > 10) session_.last_error = message.number;
    return kRefused;
  };
  std::optional<std::string> resource = text_argument(values, 0);
  std::optional<std::string> mode_text = text_argument(values, 1);
  std::string owner_text = text_argument(values, 2).value_or("Transaction");
  std::string principal = to_lower_ascii(text_argument(values, 4).value_or("public"));
  if (!values[1]) fail(msg::parameter_missing(procedure, "@LockMode"));
  std::optional<LockMode> mode = requestable_lock_mode(mode_text.value_or(""));
  if (!mode)
    return refuse(informational(
        procedure, 15625,
        "Option '" + mode_text.value_or("") + "' not recognized for '@LockMode' parameter."));
  std::optional<LockOwner> owner = lock_owner_named(owner_text);
  if (!owner)
    return refuse(
        informational(procedure, 15625,
                      "Option '" + owner_text + "' not recognized for '@LockOwner' parameter."));
  if (*owner == LockOwner::Transaction && session_.trancount == 0)
    return refuse(
        informational(procedure, 15626,
                      "You attempted to acquire a transactional application lock without an active "
                      "transaction."));
  if (!resource)
    return refuse(lock_manager_error(
        1224, "An invalid application lock resource was passed to xp_userlock."));
  std::int64_t timeout = -1;  // @@LOCK_TIMEOUT: wait as long as it takes
  if (values[3] && !is_null(*values[3])) timeout = value_integer(*values[3]);
  if (timeout < -1)
    return refuse(lock_manager_error(
        1227, "An invalid application lock time-out was passed to xp_userlock."));
  ApplicationLockKey key;
  {
    std::lock_guard lock(server_->mutex);
    const Database* database = server_->catalog.find_database(session_.database);
    key.database_id = database != nullptr ? database->dbid : 0;
    bool owner_of_database =
        database != nullptr && server_->catalog.find_login(session_.login) != nullptr &&
        server_->catalog.find_login(session_.login)->sid == database->owner_sid;
    bool may_use =
        principal == "public" ||
        (principal == "dbo" && (owner_of_database || server_->is_sysadmin(session_.login)));
    if (!may_use)
      return refuse(
          lock_manager_error(1230, "An invalid database principal was passed to xp_userlock."));
  }
  key.principal = principal;
  key.resource = resource_name(*resource);
  return wait_for_application_lock(key, *owner, *mode, timeout, out);
}

int ConnectionImpl::wait_for_application_lock(const ApplicationLockKey& key, LockOwner owner,
                                              LockMode mode, std::int64_t timeout_milliseconds,
                                              Output& out) {
  using Clock = std::chrono::steady_clock;
  const auto started = Clock::now();
  std::unique_lock lock(server_->mutex);
  ApplicationLocks& locks = server_->application_locks;
  if (locks.request(key, session_.spid, owner, mode)) return 0;
  auto give_up = [&] {
    locks.abandon(key, session_.spid, owner);
    server_->application_lock_released.notify_all();
  };
  for (;;) {
    if (timeout_milliseconds >= 0 &&
        Clock::now() - started >= std::chrono::milliseconds(timeout_milliseconds)) {
      give_up();
      return kTimedOut;
    }
    // The request that closes a cycle of waits is the victim; the others go on waiting.
    if (locks.in_deadlock(key, session_.spid, owner)) {
      give_up();
      return kDeadlockVictim;
    }
    // A short wait at a time: the client may go away meanwhile, and asking it so needs no lock.
    server_->application_lock_released.wait_for(lock, std::chrono::milliseconds(20));
    if (locks.try_grant(key, session_.spid, owner)) return 1;
    lock.unlock();
    bool gone = out.client_gone();
    lock.lock();
    if (gone) {
      give_up();
      throw DropConnection{};
    }
  }
}

int ConnectionImpl::release_application_lock(const std::vector<ProcedureArgumentValue>& arguments,
                                             Output& out) {
  const std::string procedure = "sp_releaseapplock";
  auto values = bind_procedure_arguments(procedure, kReleaseParameters, arguments);
  auto refuse = [&](const Message& message) {
    out.message(message);
    if (message.severity > 10) session_.last_error = message.number;
    return kRefused;
  };
  std::optional<std::string> resource = text_argument(values, 0);
  std::string owner_text = text_argument(values, 1).value_or("Transaction");
  std::string principal = text_argument(values, 2).value_or("public");
  std::optional<LockOwner> owner = lock_owner_named(owner_text);
  if (!owner)
    return refuse(
        informational(procedure, 15625,
                      "Option '" + owner_text + "' not recognized for '@LockOwner' parameter."));
  if (!resource)
    return refuse(lock_manager_error(
        1224, "An invalid application lock resource was passed to xp_userlock."));
  std::lock_guard lock(server_->mutex);
  ApplicationLockKey key;
  const Database* database = server_->catalog.find_database(session_.database);
  key.database_id = database != nullptr ? database->dbid : 0;
  key.principal = to_lower_ascii(principal);
  key.resource = resource_name(*resource);
  if (!server_->application_locks.release(key, session_.spid, *owner))
    return refuse(lock_manager_error(
        1223, "Cannot release the application lock (Database Principal: '" + principal +
                  "', Resource: '" + key.resource + "') because it is not currently held."));
  server_->application_lock_released.notify_all();
  return 0;
}

}  // namespace standin::internal
