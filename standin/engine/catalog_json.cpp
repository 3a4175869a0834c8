#include "standin/engine/catalog_json.h"

#include <stdexcept>

#include "standin/engine/text_util.h"

namespace standin::internal {

using nlohmann::json;

namespace {

json value_to_json(const Value& value) {
  if (const auto* number = std::get_if<std::int64_t>(&value)) return *number;
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* bytes = std::get_if<Bytes>(&value)) return {{"hex", to_hex(bytes->data)}};
  return nullptr;
}

std::string hex_from_json(const json& json) {
  auto bytes = from_hex(json.get<std::string>());
  if (!bytes) throw std::invalid_argument("bad hexadecimal digits");
  return *bytes;
}

Value value_from_json(const json& json) {
  if (json.is_null()) return std::monostate{};
  if (json.is_number_integer()) return json.get<std::int64_t>();
  if (json.is_string()) return json.get<std::string>();
  if (json.is_object()) return Bytes{hex_from_json(json.at("hex"))};
  throw std::invalid_argument("a value is neither null, a whole number nor a text");
}

std::string name_from_json(const json& json, const char* key) {
  auto name = json.at(key).get<std::string>();
  if (name.empty()) throw std::invalid_argument(std::string("empty ") + key);
  return name;
}

json column_to_json(const TableColumn& column) {
  json out = {{"name", column.name},
              {"type", std::string(sql_type_name(column.type))},
              {"length", column.length},
              {"nullable", column.nullable}};
  if (column.default_value) out["default"] = value_to_json(*column.default_value);
  return out;
}

TableColumn column_from_json(const json& json) {
  TableColumn column;
  column.name = name_from_json(json, "name");
  auto type = sql_type_named(json.at("type").get<std::string>());
  if (!type) throw std::invalid_argument("unknown column type");
  column.type = *type;
  column.length = json.at("length").get<int>();
  if (column.length < -1 || column.length > 8000) throw std::invalid_argument("bad column length");
  column.nullable = json.at("nullable").get<bool>();
  if (json.contains("default")) column.default_value = value_from_json(json.at("default"));
  return column;
}

json login_to_json(const Login& login) {
  return {{"name", login.name},
          {"password", login.password},
          {"default_database", login.default_database},
          {"server_roles", login.server_roles},
          {"sid", to_hex(login.sid)},
          {"windows", login.windows},
          {"disabled", login.disabled},
          {"check_policy", login.check_policy},
          {"check_expiration", login.check_expiration}};
}

Login login_from_json(const json& json) {
  Login login;
  login.name = name_from_json(json, "name");
  login.password = json.at("password").get<std::string>();
  login.default_database = json.at("default_database").get<std::string>();
  login.server_roles = json.at("server_roles").get<std::vector<std::string>>();
  // Catalogs from before logins had security identifiers get them now.
  if (json.contains("sid")) login.sid = hex_from_json(json.at("sid"));
  login.windows = json.value("windows", false);
  login.disabled = json.value("disabled", false);
  login.check_policy = json.value("check_policy", false);
  login.check_expiration = json.value("check_expiration", false);
  if (login.sid.empty())
    login.sid = iequals(login.name, "sa") ? std::string(kSaSid) : new_login_sid();
  return login;
}

json database_to_json(const Database& database) {
  json files = json::array();
  for (const auto& file : database.files) files.push_back(database_file_to_json(file));
  json tables = json::array();
  for (const auto& table : database.tables) tables.push_back(table_to_json(table));
  return {{"name", database.name},
          {"dbid", database.dbid},
          {"owner_sid", to_hex(database.owner_sid)},
          {"created", database.created},
          {"storage", database.storage},
          {"state", database.restoring ? "RESTORING" : "ONLINE"},
          {"files", files},
          {"tables", tables}};
}

Database database_from_json(const json& json) {
  Database database;
  database.name = name_from_json(json, "name");
  database.dbid = json.at("dbid").get<int>();
  if (database.dbid < 1 || database.dbid > 32767) throw std::invalid_argument("bad dbid");
  database.owner_sid =
      json.contains("owner_sid") ? hex_from_json(json.at("owner_sid")) : std::string(kSaSid);
  database.created = json.value("created", datetime_now());
  database.storage = json.value("storage", "");
  database.restoring = json.value("state", "ONLINE") == "RESTORING";
  for (const auto& file : json.at("files")) database.files.push_back(database_file_from_json(file));
  for (const auto& table : json.at("tables")) database.tables.push_back(table_from_json(table));
  return database;
}

}  // namespace

json table_to_json(const Table& table) {
  json columns = json::array();
  for (const auto& column : table.columns) columns.push_back(column_to_json(column));
  return {{"name", table.name}, {"object_id", table.object_id}, {"columns", columns}};
}

Table table_from_json(const json& json) {
  Table table;
  table.name = name_from_json(json, "name");
  table.object_id = json.at("object_id").get<int>();
  for (const auto& column : json.at("columns")) table.columns.push_back(column_from_json(column));
  if (table.columns.empty()) throw std::invalid_argument("a table without columns");
  // Rows in the catalog itself come from catalogs and backups of the first format.
  for (const auto& row : json.value("rows", json::array())) {
    if (!row.is_array() || row.size() != table.columns.size())
      throw std::invalid_argument("a row does not match its table");
    std::vector<Value> values;
    for (const auto& value : row) values.push_back(value_from_json(value));
    table.rows.push_back(std::move(values));
  }
  return table;
}

json database_file_to_json(const DatabaseFile& file) {
  json out = {{"logical_name", file.logical_name},
              {"physical_name", file.physical_name},
              {"is_log", file.is_log},
              {"size_kb", file.size_kb}};
  if (file.growth_kb) out["growth_kb"] = *file.growth_kb;
  if (file.growth_percent) out["growth_percent"] = *file.growth_percent;
  return out;
}

DatabaseFile database_file_from_json(const json& json) {
  DatabaseFile file;
  file.logical_name = name_from_json(json, "logical_name");
  file.physical_name = name_from_json(json, "physical_name");
  file.is_log = json.at("is_log").get<bool>();
  file.size_kb = json.value("size_kb", std::int64_t{0});
  if (file.size_kb < 0) throw std::invalid_argument("a negative file size");
  if (json.contains("growth_kb")) file.growth_kb = json.at("growth_kb").get<std::int64_t>();
  if (json.contains("growth_percent"))
    file.growth_percent = json.at("growth_percent").get<std::int64_t>();
  return file;
}

json catalog_to_json(const Catalog& catalog) {
  json logins = json::array();
  for (const auto& login : catalog.logins) logins.push_back(login_to_json(login));
  json databases = json::array();
  for (const auto& database : catalog.databases) databases.push_back(database_to_json(database));
  return {{"format", "db_install_pos stand-in catalog"},
          {"version", kCatalogVersion},
          {"next_object_id", catalog.next_object_id},
          {"logins", logins},
          {"databases", databases}};
}

Catalog catalog_from_json(const json& json) {
  int version = json.at("version").get<int>();
  if (json.at("format").get<std::string>() != "db_install_pos stand-in catalog" ||
      (version != 1 && version != kCatalogVersion))
    throw std::invalid_argument("not a stand-in catalog of a known version");
  Catalog catalog;
  catalog.next_object_id = json.at("next_object_id").get<int>();
  for (const auto& login : json.at("logins")) catalog.logins.push_back(login_from_json(login));
  for (const auto& database : json.at("databases")) {
    Database each = database_from_json(database);
    if (catalog.find_database(each.name) || catalog.find_database(each.dbid))
      throw std::invalid_argument("a database appears twice");
    catalog.databases.push_back(std::move(each));
  }
  return catalog;
}

std::string dump_json(const json& json) {
  return json.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace standin::internal
