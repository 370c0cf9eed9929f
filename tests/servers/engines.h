#pragma once

// The database engines that the same tests run on: SQLite through its ODBC
// driver, and PostgreSQL and MariaDB servers started on loopback by
// scripts/test-servers.sh, each reached through its own ODBC driver.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "source_db/driver_logs.h"
#include "source_db/odbc.h"
#include "support/fixtures.h"

namespace tally::test {

// A connection that may write, for loading fixtures: the program's own
// Connection asks for read-only access. Like it, it leaves no log of
// psqlODBC behind (see db::DriverLogs).
class WriteConnection {
 public:
  explicit WriteConnection(const std::string& text);
  ~WriteConnection();
  WriteConnection(const WriteConnection&) = delete;
  WriteConnection& operator=(const WriteConnection&) = delete;

  SQLHDBC get() const { return dbc_.get(); }
  void Exec(const std::string& sql) const;

 private:
  db::Handle env_;
  db::Handle dbc_;
  bool connected_ = false;
  db::DriverLogs driver_logs_;
};

enum class Engine { kSqlite, kPostgresql, kMariadb };

// "sqlite", "postgresql", "mariadb": the names of the test parameters and of
// the script's engines.
const char* EngineName(Engine e);
// "SQLite", "PostgreSQL", "MariaDB".
const char* EngineTitle(Engine e);

// A running server: the connection texts that test-servers.sh left, without
// their Database= part. `connect` is the one the program is given (as the
// README documents it), `admin` the one that loads fixtures.
struct Server {
  Engine engine = Engine::kPostgresql;
  std::filesystem::path state;
  std::string connect;
  std::string admin;
  std::string port;  // on 127.0.0.1
};

// The server of the test fixture that starts both servers for the whole test
// run. Throws std::runtime_error saying plainly why there is none.
Server SharedServer(Engine e);

// A server of a test's own, for the tests that stop or freeze it. Started by
// the constructor (which throws when the server does not start, with the
// script's words), stopped by the destructor.
class PrivateServer {
 public:
  explicit PrivateServer(Engine e);
  ~PrivateServer();
  PrivateServer(const PrivateServer&) = delete;
  PrivateServer& operator=(const PrivateServer&) = delete;

  const Server& server() const { return server_; }
  // Runs the script's command (stop, freeze, thaw) on this server; returns
  // what it printed, throws when it fails.
  std::string Control(const std::string& command) const;

 private:
  TempDir dir_;
  Server server_;
  bool running_ = false;
};

// A fresh database on an engine, holding the demo schema (in the engine's own
// types) and the rows of SQLite fixture texts: the fixture is built in SQLite
// first and its rows are copied over, so every engine holds the same values.
// The database is dropped at the end.
//
// A schema edit changes the schema's text before it is made, on every engine
// alike (the SQLite one the fixture is built in included): the tables of a
// user's database that differ from ours. A server edit is made after it on
// the servers' schemas alone: what the fixture does to its SQLite tables once
// their rows are in (columns added after the rows).
using SchemaEdit = std::function<std::string(std::string schema)>;
class EngineDatabase {
 public:
  EngineDatabase(Engine e, const std::vector<std::string>& fixture_sql,
                 const SchemaEdit& edit = nullptr, const SchemaEdit& server_edit = nullptr);
  EngineDatabase(const Server& server, const std::vector<std::string>& fixture_sql);
  ~EngineDatabase();
  EngineDatabase(const EngineDatabase&) = delete;
  EngineDatabase& operator=(const EngineDatabase&) = delete;

  Engine engine() const { return engine_; }
  // The text the program is given.
  std::string connect_text() const;
  // The name of the database on its server.
  const std::string& name() const { return name_; }
  // Runs statements that change the database, outside the program.
  void Exec(const std::string& sql) const;
  // The connection text of a server's database that may write.
  std::string admin_text() const;

 private:
  void Create(const std::vector<std::string>& fixture_sql, const SchemaEdit& edit,
              const SchemaEdit& server_edit);

  Engine engine_;
  std::optional<SqliteFixture> sqlite_;
  std::optional<Server> server_;
  std::string name_;
};

// The values of each engine, for parameterised tests.
std::vector<Engine> AllEngines();
std::vector<Engine> ServerEngines();
inline void PrintTo(Engine e, std::ostream* os) {
  *os << EngineName(e);
}

// Names the parameterised tests by their engine.
struct EngineNamer {
  std::string operator()(const ::testing::TestParamInfo<Engine>& info) const {
    return EngineName(info.param);
  }
};

}  // namespace tally::test
