/*
 * Gives a test its database on SQLite, PostgreSQL or MariaDB from one set of fixture texts. For a
 * server, the texts first fill a SQLite fixture; then a database with a fresh name is created, the
 * engine's own schema script is run in it, and the rows are copied over as quoted literals.
 * Connection texts come from files in a state directory, which belongs either to a shared server
 * that must already run or to a private one started and stopped through a shell script. The
 * created database is dropped when its object goes.
 */
#include "servers/engines.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string_view>

#include "source_db/database.h"
#include "source_db/odbc.h"

namespace tally::test {
namespace {

using db::Handle;

std::filesystem::path ScriptPath() {
  return std::filesystem::path(TALLY_SOURCE_DIR) / "scripts/test-servers.sh";
}

// Single quotes for the shell: an inner quote closes the text, adds an escaped quote and opens it
// again, so it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The connection texts get ";Database=" appended later, so a line end left over from the file
// would land in the middle of them.
std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

Server ReadServer(Engine e, const std::filesystem::path& state) {
  Server s;
  s.engine = e;
  s.state = state;
  s.connect = Trimmed(ReadFile(state / "connect"));
  s.admin = Trimmed(ReadFile(state / "admin"));
  s.port = Trimmed(ReadFile(state / "port"));
  return s;
}

// Statements of a schema file: "--" comment lines dropped, split at ";".
std::vector<std::string> Statements(const std::string& text) {
  std::string body;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    // Only a line with "--" in its first column is dropped; an indented or trailing comment stays
    // in its statement.
    if (line.rfind("--", 0) != 0) body += line + "\n";
    start = end + 1;
  }
  std::vector<std::string> out;
  std::size_t from = 0;
  // The split knows nothing of quotes, so a ";" inside a literal ends the statement too, and the
  // last statement needs its own ";" to be kept.
  for (std::size_t semi; (semi = body.find(';', from)) != std::string::npos; from = semi + 1) {
    const std::string s = body.substr(from, semi - from);
    if (s.find_first_not_of(" \n\r\t") != std::string::npos) out.push_back(s);
  }
  return out;
}

// A value of the SQLite fixture as a literal of the server's SQL: a quoted
// text, which both servers convert to the column's type (numbers, dates,
// booleans from "1" and "0").
std::string Literal(const db::Value& v) {
  if (v.IsNull()) return "NULL";
  std::string out = "'";
  for (char c : v.Joined()) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// Copies every table of the SQLite fixture into the server's database, in
// the fixture's row order.
void CopyRows(const SqliteFixture& from, const WriteConnection& to) {
  db::Connection src(from.connect_text());
  db::Recordset tables, columns, rows;
  std::vector<std::string> names;
  for (tables.Open(src, "select name from sqlite_master where type='table' order by name");
       !tables.AtEnd(); tables.MoveNext())
    names.push_back(tables.Field("name").Joined());
  for (const auto& table : names) {
    // The columns are named in the insert, so the server's table may hold them in another order
    // than the fixture's.
    std::vector<std::string> cols;
    for (columns.Open(src, "pragma table_info(" + table + ")"); !columns.AtEnd();
         columns.MoveNext())
      cols.push_back(columns.Field("name").Joined());
    std::string head = "insert into " + table + " (";
    for (std::size_t i = 0; i < cols.size(); ++i) head += (i ? ", " : "") + cols[i];
    head += ") values ";
    std::string batch;
    const auto flush = [&] {
      // A table without rows sends nothing, as "values" with no row after it is not valid SQL.
      if (!batch.empty()) to.Exec(head + batch);
      batch.clear();
    };
    for (rows.Open(src, "select * from " + table + " order by rowid", false); !rows.AtEnd();
         rows.MoveNext()) {
      std::string row = "(";
      for (std::size_t i = 0; i < cols.size(); ++i)
        row += (i ? ", " : "") + Literal(rows.Field(cols[i]));
      row += ")";
      if (!batch.empty()) batch += ", ";
      batch += row;
      // Rows are joined into inserts of about 1 MiB (1,048,576 bytes) to save round trips; the
      // size is tested after a row is added, so a batch may exceed it by up to one row.
      if (batch.size() > (1u << 20)) flush();
    }
    flush();
  }
}

// Test processes share a server, so the process id and the counter keep their names apart, as in
// tally_4711_2_52033; the random part helps when a process id comes round again. Lower-case
// letters, digits and underscores need no quoting in either server's SQL.
std::string UniqueName() {
  static std::atomic<int> counter{0};
  std::random_device rd;
  return "tally_" + std::to_string(::getpid()) + "_" + std::to_string(++counter) + "_" +
         std::to_string(rd() % 100000);
}

std::string WithDatabase(const std::string& text, const std::string& database) {
  return text + ";Database=" + database;
}

}  // namespace

WriteConnection::WriteConnection(const std::string& text) {
  env_ = db::Handle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, "no ODBC environment");
  // ODBC wants the version set before a connection handle is allocated from the environment.
  env_.check(SQLSetEnvAttr(env_.get(), SQL_ATTR_ODBC_VERSION,
                           reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
             "no ODBC 3");
  dbc_ = db::Handle(SQL_HANDLE_DBC, env_.get(), "no ODBC connection handle");
  auto wide = db::ToWide(text);
  dbc_.check(
      SQLDriverConnectW(dbc_.get(), nullptr, wide.data(), static_cast<SQLSMALLINT>(wide.size()),
                        nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
      "cannot connect to the test server with " + text);
  connected_ = true;
  char driver[64] = {};
  SQLSMALLINT length = 0;
  // Matched by prefix, since the driver's file name goes on after it (psqlodbcw.so, for one). With
  // other drivers driver_logs_ keeps its initial state.
  if (SQL_SUCCEEDED(SQLGetInfo(dbc_.get(), SQL_DRIVER_NAME, driver, sizeof driver, &length)) &&
      std::string_view(driver).rfind("psqlodbc", 0) == 0)
    driver_logs_ = db::DriverLogs::PsqlOdbc(driver, false, false);
}

WriteConnection::~WriteConnection() {
  // The connection must be closed before the members' destructors free its handle; the logs are
  // removed once the driver is done with the connection.
  if (connected_) SQLDisconnect(dbc_.get());
  driver_logs_.RemoveLeft();
}

void WriteConnection::Exec(const std::string& sql) const {
  db::Handle stmt(SQL_HANDLE_STMT, dbc_.get(), "no statement handle");
  auto wide = db::ToWide(sql);
  // The length counts wide characters, not bytes. The error quotes just the first 200 bytes, as a
  // batch of rows can run to a megabyte.
  stmt.check(SQLExecDirectW(stmt.get(), wide.data(), static_cast<SQLINTEGER>(wide.size())),
             "the test server refused: " + sql.substr(0, 200));
}

// More than a label: it names the state directory's subfolder, the script's argument and the
// schema file, so a change here must be made there too.
const char* EngineName(Engine e) {
  switch (e) {
    case Engine::kSqlite:
      return "sqlite";
    case Engine::kPostgresql:
      return "postgresql";
    case Engine::kMariadb:
      return "mariadb";
  }
  return "?";
}

const char* EngineTitle(Engine e) {
  switch (e) {
    case Engine::kSqlite:
      return "SQLite";
    case Engine::kPostgresql:
      return "PostgreSQL";
    case Engine::kMariadb:
      return "MariaDB";
  }
  return "?";
}

std::vector<Engine> AllEngines() {
  return {Engine::kSqlite, Engine::kPostgresql, Engine::kMariadb};
}
std::vector<Engine> ServerEngines() {
  return {Engine::kPostgresql, Engine::kMariadb};
}

Server SharedServer(Engine e) {
  const char* env = std::getenv("TALLY_SERVERS_STATE");
  // The environment variable wins over the path built in; each engine has its own subfolder there.
  const std::filesystem::path state =
      std::filesystem::path(env != nullptr ? env : TALLY_SERVERS_STATE_DEFAULT) / EngineName(e);
  if (!std::filesystem::exists(state / "connect"))
    throw std::runtime_error(
        std::string("the ") + EngineTitle(e) +
        " test server is not running: " + (state / "connect").string() +
        " is missing. The test servers.start starts it (bash scripts/test-servers.sh start-all "
        "STATE); see its output and " +
        (state / "log").string());
  return ReadServer(e, state);
}

PrivateServer::PrivateServer(Engine e) {
  const auto state = dir_.path() / EngineName(e);
  const auto out = dir_.path() / "start.out";
  const std::string cmd = "bash " + Quote(ScriptPath().string()) + " start " + EngineName(e) + " " +
                          Quote(state.string()) + " > " + Quote(out.string()) + " 2>&1";
  // The script's output goes to a file so that a failed start can show it in the exception.
  if (std::system(cmd.c_str()) != 0)
    throw std::runtime_error(std::string(EngineTitle(e)) + " did not start:\n" + ReadFile(out));
  running_ = true;
  server_ = ReadServer(e, state);
}

// The body runs before dir_ is destroyed, so the server stops while its state directory still
// exists. Nothing may be thrown from here.
PrivateServer::~PrivateServer() {
  if (!running_) return;
  try {
    Control("stop");
  } catch (const std::exception&) {
  }
}

// The command goes to the shell unquoted and names the output file, so it must be a plain word;
// repeating a command overwrites its earlier output.
std::string PrivateServer::Control(const std::string& command) const {
  const auto out = dir_.path() / (command + ".out");
  const std::string cmd = "bash " + Quote(ScriptPath().string()) + " " + command + " " +
                          EngineName(server_.engine) + " " + Quote(server_.state.string()) + " > " +
                          Quote(out.string()) + " 2>&1";
  const int status = std::system(cmd.c_str());
  const std::string said = ReadFile(out);
  if (status != 0) throw std::runtime_error("test-servers.sh " + command + " failed:\n" + said);
  return said;
}

namespace {

// The texts of the SQLite fixture: the schema, edited, then the fixture's.
std::vector<std::string> EditedFixture(const std::vector<std::string>& fixture_sql,
                                       const SchemaEdit& edit) {
  std::vector<std::string> all = {edit ? edit(SchemaSql()) : SchemaSql()};
  all.insert(all.end(), fixture_sql.begin(), fixture_sql.end());
  return all;
}

}  // namespace

EngineDatabase::EngineDatabase(Engine e, const std::vector<std::string>& fixture_sql,
                               const SchemaEdit& edit, const SchemaEdit& server_edit)
    : engine_(e) {
  if (e == Engine::kSqlite) {
    // server_ and name_ stay empty here, which tells the destructor that there is nothing to drop.
    sqlite_.emplace(EditedFixture(fixture_sql, edit), false);
    return;
  }
  server_ = SharedServer(e);
  Create(fixture_sql, edit, server_edit);
}

EngineDatabase::EngineDatabase(const Server& server, const std::vector<std::string>& fixture_sql)
    : engine_(server.engine), server_(server) {
  Create(fixture_sql, nullptr, nullptr);
}

void EngineDatabase::Create(const std::vector<std::string>& fixture_sql, const SchemaEdit& edit,
                            const SchemaEdit& server_edit) {
  // The edit is applied to SQLite's schema here and to the server's below, so it must suit both
  // texts; server_edit sees only the server's, after edit.
  const SqliteFixture source(EditedFixture(fixture_sql, edit), false);
  name_ = UniqueName();
  const bool pg = engine_ == Engine::kPostgresql;
  {
    // PostgreSQL connects to an existing database, hence "postgres" until the new one is there.
    WriteConnection admin(pg ? WithDatabase(server_->admin, "postgres") : server_->admin);
    // Both collations compare by code and count trailing spaces, as SQLite does by default, so
    // sorting and equality agree across engines. PostgreSQL accepts a locale differing from its
    // template's only with template0.
    admin.Exec(pg ? "create database " + name_ +
                        " encoding 'UTF8' lc_collate 'C' lc_ctype 'C' template template0"
                  : "create database " + name_ +
                        " character set utf8mb4 collate utf8mb4_nopad_bin");
  }
  WriteConnection target(WithDatabase(server_->admin, name_));
  // Literal doubles quotes but leaves backslashes alone; without this mode MariaDB would read them
  // as escapes. It holds for this session only, so it must precede the copying on the same
  // connection.
  if (!pg) target.Exec("set session sql_mode = concat(@@sql_mode, ',NO_BACKSLASH_ESCAPES')");
  const auto schema = std::filesystem::path(TALLY_SOURCE_DIR) / "demo" / (std::string("schema-") + EngineName(engine_) + ".sql");
  std::string schema_text = ReadFile(schema);
  if (edit) schema_text = edit(schema_text);
  if (server_edit) schema_text = server_edit(schema_text);
  for (const auto& s : Statements(schema_text)) target.Exec(s);
  CopyRows(source, target);
}

EngineDatabase::~EngineDatabase() {
  if (!server_ || name_.empty()) return;
  try {
    const bool pg = engine_ == Engine::kPostgresql;
    WriteConnection admin(pg ? WithDatabase(server_->admin, "postgres") : server_->admin);
    // PostgreSQL refuses to drop a database with sessions still in it; "with (force)" ends them
    // first.
    admin.Exec(pg ? "drop database if exists " + name_ + " with (force)"
                  : "drop database if exists " + name_);
  } catch (const std::exception&) {
    // The server may be gone (a test stopped it); its data goes with it.
  }
}

std::string EngineDatabase::connect_text() const {
  if (sqlite_) return sqlite_->connect_text();
  return WithDatabase(server_->connect, name_);
}

// For server databases only: on SQLite server_ is empty.
std::string EngineDatabase::admin_text() const {
  return WithDatabase(server_->admin, name_);
}

void EngineDatabase::Exec(const std::string& sql) const {
  if (sqlite_) {
    sqlite_->Exec(sql);
    return;
  }
  // Each call has a connection of its own, so the SQL mode is set anew and session settings or
  // temporary tables do not last to the next call.
  WriteConnection c(admin_text());
  if (engine_ == Engine::kMariadb)
    c.Exec("set session sql_mode = concat(@@sql_mode, ',NO_BACKSLASH_ESCAPES')");
  for (const auto& s : Statements(sql)) c.Exec(s);
}

}  // namespace tally::test
