// SQL Server's messages as the stand-in sends them: numbers, severities, states and texts.
// A statement that fails throws StatementFailure with the messages to send.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "standin/engine/engine.h"

namespace standin::internal {

Message make_message(int number, int severity, std::string text, int state = 1);

// How far an error reaches. SQL Server ends the batch after a compile-time error of a
// statement (an unknown table, column or variable, a syntax error); after most run-time errors
// (a failed procedure, an existing database, a NULL into a NOT NULL column ...) it goes on with
// the next statement of the batch. The stand-in follows that split.
enum class ErrorScope { Statement, Batch };

struct StatementFailure {
  std::vector<Message> messages;
  ErrorScope scope = ErrorScope::Statement;
};

[[noreturn]] void fail(Message message, ErrorScope scope = ErrorScope::Statement);
[[noreturn]] void fail(std::vector<Message> messages, ErrorScope scope = ErrorScope::Statement);

namespace msg {

// Parsing
Message syntax_error_near(std::string_view token, bool keyword = false);  // 102; 156 for a keyword
Message unclosed_quote(std::string_view rest);                            // 105
Message identifier_too_long(std::string_view start);                      // 103
Message missing_end_comment();                                            // 113
Message nested_too_deeply();                                              // 191
Message undeclared_variable(std::string_view name);                       // 137
Message unknown_function(std::string_view name);                          // 195
Message unknown_set_option(std::string_view name);                        // 195

// Names
Message invalid_object(std::string_view name);                   // 208
Message invalid_column(std::string_view name);                   // 207
Message ambiguous_column(std::string_view name);                 // 209
Message unbound_identifier(std::string_view name);               // 4104
Message database_missing(std::string_view name);                 // 911
Message database_restoring(std::string_view name);               // 927, severity 14
Message procedure_missing(std::string_view name);                // 2812
Message object_exists(std::string_view name);                    // 2714
Message unknown_type(int column_number, std::string_view type);  // 2715

// Values
Message conversion_failed(std::string_view value, std::string_view type);  // 245
Message arithmetic_overflow(std::string_view type);                        // 8115
Message divide_by_zero();                                                  // 8134
Message null_not_allowed(std::string_view column, std::string_view table,
                         std::string_view statement);  // 515
Message truncated(std::string_view table, std::string_view column,
                  std::string_view value);          // 2628
Message statement_terminated();                     // 3621
Message not_in_aggregate(std::string_view column);  // 8120

// Logins and procedures
Message login_failed(std::string_view user);                                        // 18456
Message cannot_open_database(std::string_view database);                            // 4060
Message cannot_open_default_database();                                             // 4064
Message principal_exists(std::string_view login);                                   // 15025
Message not_a_valid_login(std::string_view login);                                  // 15007
Message login_in_use(std::string_view login);                                       // 15434
Message no_such_database_for_login(std::string_view database);                      // 15010
Message not_a_server_role(std::string_view role);                                   // 15402
Message no_permission_for_action();                                                 // 15247
Message special_principal(std::string_view login);                                  // 15405
Message procedure_in_transaction(std::string_view procedure);                       // 15002
Message too_many_arguments(std::string_view procedure);                             // 8144
Message not_a_parameter(std::string_view parameter, std::string_view procedure);    // 8145
Message parameter_missing(std::string_view procedure, std::string_view parameter);  // 201
Message login_owns_databases(std::string_view login,
                             const std::vector<std::string>& databases);  // 15174

// Databases
Message database_exists(std::string_view database);               // 1801
Message create_file_failed(int os_error, std::string_view path);  // 5123
Message create_database_failed();                                 // 1802
Message file_exists(std::string_view path);                       // 5170
Message file_name_invalid(std::string_view path);                 // 5105
Message logical_name_in_use(std::string_view logical);            // 1828
Message create_database_denied();                                 // 262
Message cannot_drop_database(std::string_view database);          // 3701
Message database_in_use(std::string_view database);               // 3702
Message system_database(std::string_view database);               // 3708
Message not_in_transaction(std::string_view statement);           // 226
Message database_context(std::string_view database);              // 5701

// Backup and restore
Message backup_device_error(std::string_view path, int os_error);                   // 3201
Message terminating(std::string_view operation);                                    // 3013
Message media_malformed(std::string_view path);                                     // 3241
Message logical_file_missing(std::string_view logical, std::string_view database);  // 3234
Message exclusive_access();                                                         // 3101
Message restore_own_session(std::string_view database);                             // 3102
Message restore_denied(std::string_view database);                                  // 3110
Message backup_denied(std::string_view database);                                   // 262
Message other_database_backup(std::string_view database);                           // 3154
Message file_used_by(std::string_view path, std::string_view database);             // 1834
Message file_cannot_be_restored(std::string_view logical, std::string_view path);   // 3156
Message restore_over_existing(std::string_view logical, std::string_view path);     // 3142
Message directory_lookup_failed(std::string_view path);                             // 5133
Message restore_plan_failed();                                                      // 3119
Message backup_file_missing(int file_number, std::string_view path);                // 4038
Message backup_in_transaction();                                                    // 3021
Message percent_processed(int percent);                                             // 3211
Message pages_processed(long pages, std::string_view database, std::string_view logical,
                        int file_number);                                        // 4035
Message operation_done(std::string_view operation, long pages, double seconds);  // 3014
Message unknown_option(std::string_view option, std::string_view statement);     // 155

// Transactions
Message commit_without_begin();    // 3902
Message rollback_without_begin();  // 3903

// Anything the stand-in itself cannot do (its catalog cannot be written, say).
Message server_problem(std::string_view text);  // 50000

}  // namespace msg
}  // namespace standin::internal
