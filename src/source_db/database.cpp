#include "source_db/database.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "platform/odbc_api.h"

#include "source_db/connect_text.h"
#include "source_db/dialect.h"
#include "source_db/sqlite_engine.h"
#include "text/utf.h"
#include "text/ascii.h"

namespace tally::db {

std::vector<std::string> DataSourceNames() {
  std::vector<std::string> names;
  try {
    const Handle env(SQL_HANDLE_ENV, SQL_NULL_HANDLE, "Cannot start the ODBC driver manager");
    env.check(SQLSetEnvAttr(env.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
              "Cannot set the ODBC version");
    SQLWCHAR name[SQL_MAX_DSN_LENGTH + 1];
    SQLWCHAR description[256];
    SQLSMALLINT name_length = 0, description_length = 0;
    for (SQLUSMALLINT direction = SQL_FETCH_FIRST;; direction = SQL_FETCH_NEXT) {
      const SQLRETURN rc = SQLDataSourcesW(env.get(), direction, name, static_cast<SQLSMALLINT>(std::size(name)),
                                           &name_length, description,
                                           static_cast<SQLSMALLINT>(std::size(description)), &description_length);
      if (!SQL_SUCCEEDED(rc)) break;
      std::size_t n = static_cast<std::size_t>(std::max<SQLSMALLINT>(name_length, 0));
      n = std::min(n, std::size(name) - 1);
      std::string dsn = FromWide(name, n);
      if (!dsn.empty() && std::find(names.begin(), names.end(), dsn) == names.end()) names.push_back(std::move(dsn));
    }
  } catch (const Error&) {
    // No driver manager to ask: no names to give.
  }
  return names;
}
namespace {

// The driver's file name: psqlodbcw.so, psqlodbca.so (PSQLODBC35W.DLL on
// Windows).
bool IsPsqlOdbc(std::string_view driver_file) {
  return AsciiLower(driver_file).rfind("psqlodbc", 0) == 0;
}

// psqlODBC's rollback level, given with its protocol: 1, the whole
// transaction (0 would leave it aborted for the statements after a failure).
constexpr const char* kPsqlOdbcRollbackTransaction = "Protocol=7.4-1";

// A driver option's value in the connection text, else in the data source
// the text names.
std::optional<std::string> OptionValue(std::string_view text, const std::string& key) {
  if (auto value = ConnectValue(text, key)) return value;
  const auto dsn = ConnectValue(text, "DSN");
  if (!dsn || ConnectValue(text, "Driver")) return std::nullopt;
  char value[256] = {};
  if (SQLGetPrivateProfileString(dsn->c_str(), key.c_str(), "", value, sizeof value,
                                 "odbc.ini") > 0)
    return std::string(value);
  return std::nullopt;
}

// Whether the connection text, or the data source it names, sets a driver
// option, under its name or under the short name the driver also takes.
bool SetsOption(std::string_view text, const std::string& name, const std::string& short_name) {
  return OptionValue(text, name) || OptionValue(text, short_name);
}

// Whether the user asks psqlODBC for one of its logs (see DriverLogs), in
// the text or the data source: a value other than 0.
bool AsksForLog(std::string_view text, const std::string& name, const std::string& short_name) {
  auto value = OptionValue(text, name);
  if (!value) value = OptionValue(text, short_name);
  return value && !value->empty() && *value != "0";
}

// psqlODBC reads the whole result of a query when it runs it, unless it is
// told to read it through a cursor, so many rows at a time: a run's queries
// for many records would hold every row of the range. The user's own
// setting, in the text or the data source, is kept.
std::string PsqlOdbcFetching(std::string_view text) {
  if (SetsOption(text, "UseDeclareFetch", "B6")) return {};
  std::string options = ";UseDeclareFetch=1";
  if (!SetsOption(text, "Fetch", "A7")) options += ";Fetch=10000";
  return options;
}

// Whether the text, or the data source it names, reaches the SQLite driver.
bool IsSqliteDriver(std::string_view text) {
  const auto driver = OptionValue(text, "Driver");
  return driver && AsciiLower(*driver).find("sqlite") != std::string::npos;
}

// The SQLite driver waits on its own for a lock that another program holds
// on the file, as long as its option Timeout says (milliseconds, 1 to
// 1,000,000; 100 s unless set), then fails with SQLITE_BUSY. It waits so at
// the connecting too, for a setting of its own that needs the file (and
// that it does without when it cannot have it), and then again at the first
// statement: a locked file held a run for twice the wait. So the connection
// is made with the shortest wait, and the wait is set on it afterwards, for
// the statements (see WaitForLocks).
//
// The wait in milliseconds: the answer limit, or the Timeout of the text or
// of its data source where that is shorter or there is no limit; none, with
// the text left as it is, for another driver, or with neither a limit nor a
// Timeout that the driver takes as it is written.
std::optional<long> SqliteLockWait(std::string_view text, std::chrono::seconds limit) {
  if (!IsSqliteDriver(text)) return std::nullopt;
  std::optional<long> wait;
  if (limit.count() > 0) wait = static_cast<long>(limit.count()) * 1000;
  if (const auto own = OptionValue(text, "Timeout")) {
    long ms = 0;
    const auto [end, ec] = std::from_chars(own->data(), own->data() + own->size(), ms);
    if (ec == std::errc() && end == own->data() + own->size() && ms >= 1 && ms <= 1000000 &&
        (!wait || ms < *wait))
      wait = ms;
  }
  return wait;
}

}  // namespace

Connection::Connection(std::string_view connect_text, TwoDigitYearWindow window,
                       std::chrono::seconds answer_limit)
    : watchdog_(*(link_->watchdog = std::make_unique<Watchdog>(answer_limit))), window_(window) {
  env_ = Handle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, "Cannot start the ODBC driver manager");
  env_.check(SQLSetEnvAttr(env_.get(), SQL_ATTR_ODBC_VERSION,
                           reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
             "Cannot set the ODBC version");
  std::string text(connect_text);
  const auto lock_wait = SqliteLockWait(text, answer_limit);
  if (lock_wait) text = WithConnectValue(text, "Timeout", "1");
  // The SQLite driver reads the whole result of a query into a table of
  // texts when it runs it, unless told to step through it as it is fetched
  // (StepAPI); even then it holds whole the results of a transaction it
  // began itself, of a query with markers, and of every query run while
  // another one is being stepped through (see BeginSnapshot).
  if (IsSqliteDriver(text)) text = WithConnectValue(text, "StepAPI", "1");
  PrepareSqliteEngine();
  Connect(text);
  if (lock_wait) WaitForLocks(*lock_wait);
  // psqlODBC guards every statement of a transaction with a savepoint of its
  // own, two more round trips each, so that a failed statement can be
  // undone alone. A run only reads: nothing is to be undone, and a failure
  // may as well end the read transaction (the driver then starts the next
  // one). The level is a connection option of the driver's, so the
  // connection is made again with it; the driver's words stay as they are.
  // The driver's own log files that a disconnecting leaves are removed (see
  // DriverLogs).
  if (IsPsqlOdbc(DriverName())) {
    link_->driver_logs = DriverLogs::PsqlOdbc(
        AsciiLower(DriverName()), AsksForLog(text, "CommLog", "B3"), AsksForLog(text, "Debug", "B2"));
    SQLDisconnect(dbc_.get());
    connected_ = false;
    link_->driver_logs.RemoveLeft();
    if (!text.empty() && text.back() != ';') text += ';';
    Connect(text + kPsqlOdbcRollbackTransaction + PsqlOdbcFetching(text));
  }
  const std::string driver_name = DriverName();
  if (driver_name.find("sqlite") != std::string::npos) {
    watchdog_.SetBusyCode(5);  // SQLITE_BUSY
    holds_whole_results_ = true;
    engine_ = Engine::kSqlite;
  } else if (IsPsqlOdbc(driver_name)) {
    engine_ = Engine::kPostgresql;
  } else if (driver_name.find("maodbc") != std::string::npos) {
    engine_ = Engine::kMariadb;
    // Connector/ODBC 3.1.15 reads the whole result of a query when it runs
    // it (its streaming of a result, NO_CACHE, came with 3.1.17, and allows
    // no second query until the first is read).
    holds_whole_results_ = true;
    holds_first_result_whole_ = true;
  }
  // The SQLite driver gives a text as SQL_C_CHAR with its stored bytes, and
  // as SQL_C_WCHAR with those that are not UTF-8 dropped. MariaDB's gives
  // every cell as SQL_C_CHAR in the connection's character set, UTF-8 unless
  // the text names another, and as SQL_C_WCHAR through a conversion that it
  // sets up anew for each cell (most of a run's time).
  const auto charset = OptionValue(text, "CHARSET");
  reads_bytes_ = driver_name.find("sqlite3odbc") != std::string::npos ||
                 (driver_name.find("maodbc") != std::string::npos &&
                  (!charset || AsciiLower(*charset).rfind("utf8", 0) == 0));
}

void Connection::Connect(std::string_view connect_text) {
  dbc_ = Handle(SQL_HANDLE_DBC, env_.get(), "Cannot make a database connection");
  // Only reads: say so to drivers that can use it. Not every driver can.
  SQLSetConnectAttr(dbc_.get(), SQL_ATTR_ACCESS_MODE,
                    reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);
  // A second past the bound: where the driver's own timeout covers the
  // connecting (psqlODBC's), the watchdog's bound is met first and says so.
  const SQLULEN login = watchdog_.limit().count() > 0
                            ? static_cast<SQLULEN>(watchdog_.limit().count()) + 1
                            : 30;
  SQLSetConnectAttr(dbc_.get(), SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(login), 0);
  auto wide = ToWide(connect_text);
  SQLWCHAR out[1024];
  SQLSMALLINT out_length = 0;
  // Not every driver's login timeout covers the whole of the connecting
  // (MariaDB's leaves out the server's greeting): the watchdog does.
  watchdog_.Connecting(Watchdog::OpenSockets());
  try {
    const Watchdog::Call call(&watchdog_);
    dbc_.check(SQLDriverConnectW(
                   dbc_.get(), nullptr, wide.data(), static_cast<SQLSMALLINT>(wide.size()), out,
                   static_cast<SQLSMALLINT>(std::size(out)), &out_length, SQL_DRIVER_NOPROMPT),
               "Cannot open the database connection");
  } catch (Error& e) {
    if (watchdog_.fired()) e.MarkTimedOut(watchdog_.limit());
    throw;
  }
  watchdog_.Settle();
  connected_ = true;
}

// SQLite's own wait for a lock, in place of the driver's: it sleeps and
// tries again until the lock is free or the wait is over, and then fails
// with SQLITE_BUSY as the driver's does.
void Connection::WaitForLocks(long ms) {
  const Watchdog::Call call(&watchdog_);
  RunSqlite("pragma busy_timeout = " + std::to_string(ms),
            "Cannot set how long the database waits for a lock");
}

void Connection::RunSqlite(const std::string& sql, const char* what) const {
  const Handle stmt(SQL_HANDLE_STMT, dbc_.get(), "Cannot make a statement");
  const auto wide = ToWide(sql);
  stmt.check(SQLExecDirectW(stmt.get(), const_cast<SQLWCHAR*>(wide.data()),
                            static_cast<SQLINTEGER>(wide.size())),
             what);
}

std::string Connection::DriverName() const {
  SQLWCHAR name[256] = {};
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(SQLGetInfoW(dbc_.get(), SQL_DRIVER_NAME, name, sizeof name, &length)))
    return {};
  return FromWide(name, static_cast<std::size_t>(length) / sizeof(SQLWCHAR));
}

Connection::~Connection() { EndSnapshot(); }

void Connection::MarkFailure(Error& e) const { MarkDriverFailure(e, dbc_.get(), &watchdog_); }

Connection::Link::~Link() {
  const Watchdog::Call call(watchdog.get());
  if (connected) SQLDisconnect(dbc.get());
  driver_logs.RemoveLeft();
}

std::string Connection::Translate(std::string_view sql) const {
  return TranslateDateLiterals(sql, window_);
}

void Connection::BeginSnapshot() {
  if (in_snapshot_) return;
  const Watchdog::Call call(&watchdog_);
  // The SQLite driver steps through no result inside a transaction begun by
  // turning autocommit off; it knows nothing of one begun by the statement.
  // A deferred transaction takes the file's read lock at its first read and
  // keeps it, with the state of the database then, until its end.
  if (engine_ == Engine::kSqlite) {
    try {
      RunSqlite("begin", "Cannot begin a read transaction");
      in_snapshot_ = true;
    } catch (const Error&) {
      // Left in autocommit, as a driver that cannot do it is.
    }
    KeepSqlitePages();
    return;
  }
  // Repeatable read where the engine offers it; the engine's own level
  // (serializable for SQLite) otherwise.
  SQLSetConnectAttr(dbc_.get(), SQL_ATTR_TXN_ISOLATION,
                    reinterpret_cast<SQLPOINTER>(SQL_TXN_REPEATABLE_READ), 0);
  if (SQL_SUCCEEDED(SQLSetConnectAttr(dbc_.get(), SQL_ATTR_AUTOCOMMIT,
                                      reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)))
    in_snapshot_ = true;
  if (engine_ == Engine::kSqlite) KeepSqlitePages();
}

// SQLite keeps 2 MiB of the file's pages by default: a run's lookups by key
// (the parts, the parties, the lines' index) then read the same pages from
// the file again and again. 8 MiB holds them. The pragma reads the schema,
// so it waits for a lock another program holds: it is set at the start of
// the run's reading, where a file locked past the bound ends the run, once.
void Connection::KeepSqlitePages() {
  try {
    RunSqlite("pragma cache_size = -8192", "Cannot set the page cache");
  } catch (Error& e) {
    MarkFailure(e);
    if (e.timed_out() || e.connection_dead()) throw;
    // Any other refusal: the run reads as well without it, more slowly.
  }
}

void Connection::EndSnapshot() noexcept {
  if (!in_snapshot_) return;
  in_snapshot_ = false;
  const Watchdog::Call call(&watchdog_);
  if (engine_ == Engine::kSqlite) {
    // Nothing was written: nothing is undone. A transaction the engine has
    // ended itself (after some failures) leaves the statement refused.
    try {
      RunSqlite("rollback", "Cannot end the read transaction");
    } catch (const Error&) {
    }
    return;
  }
  SQLEndTran(SQL_HANDLE_DBC, dbc_.get(), SQL_ROLLBACK);
  SQLSetConnectAttr(dbc_.get(), SQL_ATTR_AUTOCOMMIT,
                    reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
}

void Recordset::Open(Connection& c, std::string_view sql, bool with_count) {
  Close();
  reader_.Open(c, sql, with_count);
  reading_ = true;
  ShowNext();
}

void Recordset::Prepare(Connection& c, std::string_view sql) {
  Close();
  reader_.Prepare(c, sql);
}

void Recordset::Execute(const std::vector<Value>& keys) {
  view_.Close();
  row_.Clear();
  reading_ = true;
  if (reader_.Execute(keys))
    ShowNext();
  else
    view_.Show(reader_.columns(), row_, 0, 0);
}

void Recordset::MoveNext() {
  if (!view_.IsOpen() || view_.AtEnd()) return;
  if (reading_)
    ShowNext();
  else
    view_.MoveNext();
}

void Recordset::ShowNext() {
  row_.Clear();
  const bool got = reader_.Next(row_);
  view_.Show(reader_.columns(), row_, 0, got ? 1 : 0);
}

void Recordset::Close() noexcept {
  reader_.Close();
  view_.Close();
  reading_ = false;
}

void Recordset::Show(const std::shared_ptr<const Columns>& columns, const RawRows& rows,
                     std::size_t first_cell, std::size_t count) {
  Close();
  view_.Show(columns, rows, first_cell, count);
}

}  // namespace tally::db
