#include "standin/engine/server_messages.h"

#include <cstdio>

namespace standin::internal {

Message make_message(int number, int severity, std::string text, int state) {
  Message message;
  message.number = number;
  message.severity = severity;
  message.state = state;
  message.text = std::move(text);
  return message;
}

void fail(Message message, ErrorScope scope) {
  throw StatementFailure{{std::move(message)}, scope};
}

void fail(std::vector<Message> messages, ErrorScope scope) {
  throw StatementFailure{std::move(messages), scope};
}

namespace msg {

namespace {
std::string s(std::string_view text) { return std::string(text); }
Message error16(int number, std::string text, int state = 1) {
  return make_message(number, 16, std::move(text), state);
}
}  // namespace

Message syntax_error_near(std::string_view token, bool keyword) {
  if (keyword)
    return make_message(156, 15, "Incorrect syntax near the keyword '" + s(token) + "'.");
  return make_message(102, 15, "Incorrect syntax near '" + s(token) + "'.");
}
Message unclosed_quote(std::string_view rest) {
  return make_message(105, 15,
                      "Unclosed quotation mark after the character string '" + s(rest) + "'.");
}
Message identifier_too_long(std::string_view start) {
  return make_message(
      103, 15,
      "The identifier that starts with '" + s(start) + "' is too long. Maximum length is 128.");
}
Message missing_end_comment() { return make_message(113, 15, "Missing end comment mark '*/'."); }
Message nested_too_deeply() {
  return make_message(191, 15,
                      "Some part of your SQL statement is nested too deeply. Rewrite the query or "
                      "break it up into smaller queries.");
}
Message undeclared_variable(std::string_view name) {
  return make_message(137, 15, "Must declare the scalar variable \"" + s(name) + "\".", 2);
}
Message unknown_function(std::string_view name) {
  return make_message(195, 15, "'" + s(name) + "' is not a recognized built-in function name.", 10);
}
Message unknown_set_option(std::string_view name) {
  return make_message(195, 15, "'" + s(name) + "' is not a recognized SET option.", 7);
}

Message invalid_object(std::string_view name) {
  return error16(208, "Invalid object name '" + s(name) + "'.");
}
Message invalid_column(std::string_view name) {
  return error16(207, "Invalid column name '" + s(name) + "'.");
}
Message ambiguous_column(std::string_view name) {
  return error16(209, "Ambiguous column name '" + s(name) + "'.");
}
Message unbound_identifier(std::string_view name) {
  return error16(4104, "The multi-part identifier \"" + s(name) + "\" could not be bound.");
}
Message database_missing(std::string_view name) {
  return error16(911, "Database '" + s(name) +
                          "' does not exist. Make sure that the name is entered correctly.");
}
Message database_restoring(std::string_view name) {
  return make_message(
      927, 14, "Database '" + s(name) + "' cannot be opened. It is in the middle of a restore.", 2);
}
Message procedure_missing(std::string_view name) {
  return error16(2812, "Could not find stored procedure '" + s(name) + "'.", 62);
}
Message object_exists(std::string_view name) {
  return error16(2714, "There is already an object named '" + s(name) + "' in the database.", 6);
}
Message unknown_type(int column_number, std::string_view type) {
  return error16(2715,
                 "Column, parameter, or variable #" + std::to_string(column_number) +
                     ": Cannot find data type " + s(type) + ".",
                 7);
}

Message conversion_failed(std::string_view value, std::string_view type) {
  return error16(245, "Conversion failed when converting the varchar value '" + s(value) +
                          "' to data type " + s(type) + ".");
}
Message arithmetic_overflow(std::string_view type) {
  return error16(
      8115, "Arithmetic overflow error converting expression to data type " + s(type) + ".", 2);
}
Message divide_by_zero() { return error16(8134, "Divide by zero error encountered."); }
Message null_not_allowed(std::string_view column, std::string_view table,
                         std::string_view statement) {
  return error16(515,
                 "Cannot insert the value NULL into column '" + s(column) + "', table '" +
                     s(table) + "'; column does not allow nulls. " + s(statement) + " fails.",
                 2);
}
Message truncated(std::string_view table, std::string_view column, std::string_view value) {
  return error16(2628, "String or binary data would be truncated in table '" + s(table) +
                           "', column '" + s(column) + "'. Truncated value: '" + s(value) + "'.");
}
Message statement_terminated() {
  return make_message(3621, 0, "The statement has been terminated.");
}
Message not_in_aggregate(std::string_view column) {
  return error16(8120,
                 "Column '" + s(column) +
                     "' is invalid in the select list because it is not contained in either an "
                     "aggregate function or the GROUP BY clause.");
}

Message login_failed(std::string_view user) {
  return make_message(18456, 14, "Login failed for user '" + s(user) + "'.");
}
Message cannot_open_database(std::string_view database) {
  return make_message(
      4060, 11,
      "Cannot open database \"" + s(database) + "\" requested by the login. The login failed.");
}
Message cannot_open_default_database() {
  return make_message(4064, 11, "Cannot open user default database. Login failed.");
}
Message principal_exists(std::string_view login) {
  return error16(15025, "The server principal '" + s(login) + "' already exists.");
}
Message not_a_valid_login(std::string_view login) {
  return error16(15007, "'" + s(login) + "' is not a valid login or you do not have permission.");
}
Message login_in_use(std::string_view login) {
  return error16(15434,
                 "Could not drop login '" + s(login) + "' as the user is currently logged in.");
}
Message no_such_database_for_login(std::string_view database) {
  return error16(15010, "The database '" + s(database) +
                            "' does not exist. Supply a valid database name. To see available "
                            "databases, use sys.databases.");
}
Message not_a_server_role(std::string_view role) {
  return error16(15402, "'" + s(role) + "' is not a fixed server role.");
}
Message no_permission_for_action() {
  return error16(15247, "User does not have permission to perform this action.");
}
Message special_principal(std::string_view login) {
  return error16(15405, "Cannot use the special principal '" + s(login) + "'.");
}
Message procedure_in_transaction(std::string_view procedure) {
  return error16(15002,
                 "The procedure '" + s(procedure) + "' cannot be executed within a transaction.");
}
Message too_many_arguments(std::string_view procedure) {
  return error16(8144,
                 "Procedure or function " + s(procedure) + " has too many arguments specified.", 2);
}
Message not_a_parameter(std::string_view parameter, std::string_view procedure) {
  return error16(8145, s(parameter) + " is not a parameter for procedure " + s(procedure) + ".", 2);
}
Message parameter_missing(std::string_view procedure, std::string_view parameter) {
  return error16(201,
                 "Procedure or function '" + s(procedure) + "' expects parameter '" + s(parameter) +
                     "', which was not supplied.",
                 4);
}

Message login_owns_databases(std::string_view login, const std::vector<std::string>& databases) {
  std::string names;
  for (const auto& database : databases) names += (names.empty() ? "" : ", ") + database;
  return error16(15174, "Login '" + s(login) +
                            "' owns one or more database(s). Change the owner of the following "
                            "database(s) before dropping the login: " +
                            names + ".");
}

Message database_exists(std::string_view database) {
  return error16(
      1801, "Database '" + s(database) + "' already exists. Choose a different database name.", 3);
}
Message create_file_failed(int os_error, std::string_view path) {
  std::string reason = os_error == 3 ? "3(The system cannot find the path specified.)"
                                     : std::to_string(os_error) + "(Access is denied.)";
  return error16(5123, "CREATE FILE encountered operating system error " + reason +
                           " while attempting to open or create the physical file '" + s(path) +
                           "'.");
}
Message create_database_failed() {
  return error16(
      1802,
      "CREATE DATABASE failed. Some file names listed could not be created. Check related errors.",
      4);
}
Message file_exists(std::string_view path) {
  return error16(5170,
                 "Cannot create file '" + s(path) +
                     "' because it already exists. Change the file path or the file name, and "
                     "retry the operation.");
}
Message file_name_invalid(std::string_view path) {
  return error16(5105,
                 "A file activation error occurred. The physical file name '" + s(path) +
                     "' may be incorrect. Diagnose and correct additional errors, and retry the "
                     "operation.");
}
Message logical_name_in_use(std::string_view logical) {
  return error16(1828, "The logical file name \"" + s(logical) +
                           "\" is already in use. Choose a different name.");
}
Message create_database_denied() {
  return make_message(262, 14, "CREATE DATABASE permission denied in database 'master'.");
}
Message cannot_drop_database(std::string_view database) {
  return make_message(3701, 11,
                      "Cannot drop the database '" + s(database) +
                          "', because it does not exist or you do not have permission.");
}
Message database_in_use(std::string_view database) {
  return error16(3702,
                 "Cannot drop database \"" + s(database) + "\" because it is currently in use.", 4);
}
Message system_database(std::string_view database) {
  return error16(3708,
                 "Cannot drop the database '" + s(database) + "' because it is a system database.");
}
Message not_in_transaction(std::string_view statement) {
  return error16(226, s(statement) + " statement not allowed within multi-statement transaction.",
                 6);
}
Message database_context(std::string_view database) {
  return make_message(5701, 0, "Changed database context to '" + s(database) + "'.", 2);
}

Message backup_device_error(std::string_view path, int os_error) {
  std::string reason = os_error == 2   ? "2(The system cannot find the file specified.)"
                       : os_error == 3 ? "3(The system cannot find the path specified.)"
                                       : std::to_string(os_error) + "(Access is denied.)";
  return error16(
      3201, "Cannot open backup device '" + s(path) + "'. Operating system error " + reason + ".",
      2);
}
Message terminating(std::string_view operation) {
  return error16(3013, s(operation) + " is terminating abnormally.");
}
Message media_malformed(std::string_view path) {
  return error16(3241,
                 "The media family on device '" + s(path) +
                     "' is incorrectly formed. SQL Server cannot process this media family.",
                 0);
}
Message logical_file_missing(std::string_view logical, std::string_view database) {
  return error16(3234,
                 "Logical file '" + s(logical) + "' is not part of database '" + s(database) +
                     "'. Use RESTORE FILELISTONLY to list the logical file names.",
                 2);
}
Message exclusive_access() {
  return error16(3101, "Exclusive access could not be obtained because the database is in use.");
}
Message restore_own_session(std::string_view database) {
  return error16(3102,
                 "RESTORE cannot process database '" + s(database) +
                     "' because it is in use by this session. It is recommended that the master "
                     "database be used when performing this operation.");
}
Message restore_denied(std::string_view database) {
  return make_message(3110, 14,
                      "User does not have permission to RESTORE database '" + s(database) + "'.");
}
Message backup_denied(std::string_view database) {
  return make_message(262, 14,
                      "BACKUP DATABASE permission denied in database '" + s(database) + "'.");
}
Message other_database_backup(std::string_view database) {
  return error16(3154, "The backup set holds a backup of a database other than the existing '" +
                           s(database) + "' database.");
}
Message file_used_by(std::string_view path, std::string_view database) {
  return error16(1834, "The file '" + s(path) +
                           "' cannot be overwritten.  It is being used by database '" +
                           s(database) + "'.");
}
Message file_cannot_be_restored(std::string_view logical, std::string_view path) {
  return error16(3156,
                 "File '" + s(logical) + "' cannot be restored to '" + s(path) +
                     "'. Use WITH MOVE to identify a valid location for the file.",
                 4);
}
Message restore_over_existing(std::string_view logical, std::string_view path) {
  return error16(3142, "File \"" + s(logical) + "\" cannot be restored over the existing \"" +
                           s(path) +
                           "\". Reissue the RESTORE statement using WITH REPLACE to overwrite "
                           "pre-existing files, or WITH MOVE to identify an alternate location.");
}
Message directory_lookup_failed(std::string_view path) {
  return error16(5133, "Directory lookup for the file \"" + s(path) +
                           "\" failed with the operating system error 3(The system cannot find the "
                           "path specified.).");
}
Message restore_plan_failed() {
  return error16(3119,
                 "Problems were identified while planning for the RESTORE statement. Previous "
                 "messages provide details.");
}
Message backup_file_missing(int file_number, std::string_view path) {
  return error16(
      4038, "Cannot find file ID " + std::to_string(file_number) + " on device '" + s(path) + "'.");
}
Message backup_in_transaction() {
  return error16(3021, "Cannot perform a backup or restore operation within a transaction.");
}
Message percent_processed(int percent) {
  return make_message(3211, 10, std::to_string(percent) + " percent processed.");
}
Message pages_processed(long pages, std::string_view database, std::string_view logical,
                        int file_number) {
  return make_message(4035, 10,
                      "Processed " + std::to_string(pages) + " pages for database '" + s(database) +
                          "', file '" + s(logical) + "' on file " + std::to_string(file_number) +
                          ".");
}
Message operation_done(std::string_view operation, long pages, double seconds) {
  double megabytes = static_cast<double>(pages) * 8192.0 / 1048576.0;
  char figures[96];
  std::snprintf(figures, sizeof figures, "%.3f seconds (%.3f MB/sec).", seconds,
                megabytes / seconds);
  return make_message(
      3014, 10,
      s(operation) + " successfully processed " + std::to_string(pages) + " pages in " + figures);
}
Message unknown_option(std::string_view option, std::string_view statement) {
  return make_message(155, 15,
                      "'" + s(option) + "' is not a recognized " + s(statement) + " option.");
}

Message commit_without_begin() {
  return error16(3902, "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.");
}
Message rollback_without_begin() {
  return error16(3903, "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION.");
}

Message server_problem(std::string_view text) { return error16(50000, s(text)); }

}  // namespace msg
}  // namespace standin::internal
