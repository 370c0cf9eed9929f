#include "source_db/database.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "platform/odbc_api.h"

#include "source_db/connect_text.h"
#include "source_db/dialect.h"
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

// Column names are matched without regard to the case of their ASCII letters.
std::string Lower(std::string_view s) { return AsciiLower(s); }

// Whether the driver holds the connection for dead, asked after a failure.
// A server that shuts down is not always reported as class 08 at once:
// psqlODBC says 57P01 ("terminating connection due to administrator
// command") on the first statement after it, and 08S01 only on the next;
// MariaDB's driver may say HY000 "Write error: Broken pipe" (5014).
bool ConnectionDead(SQLHDBC dbc) {
  SQLUINTEGER dead = SQL_CD_FALSE;
  return dbc != SQL_NULL_HDBC &&
         SQL_SUCCEEDED(SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
         dead == SQL_CD_TRUE;
}

// The driver's file name: psqlodbcw.so, psqlodbca.so (PSQLODBC35W.DLL on
// Windows).
bool IsPsqlOdbc(std::string_view driver_file) {
  return Lower(driver_file).rfind("psqlodbc", 0) == 0;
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
  const auto driver = OptionValue(text, "Driver");
  if (!driver || Lower(*driver).find("sqlite") == std::string::npos) return std::nullopt;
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

MissingColumn::MissingColumn(std::string_view name)
    : std::runtime_error("no column " + std::string(name)) {}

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
        Lower(DriverName()), AsksForLog(text, "CommLog", "B3"), AsksForLog(text, "Debug", "B2"));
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
  }
  // The SQLite driver gives a text as SQL_C_CHAR with its stored bytes, and
  // as SQL_C_WCHAR with those that are not UTF-8 dropped. MariaDB's gives
  // every cell as SQL_C_CHAR in the connection's character set, UTF-8 unless
  // the text names another, and as SQL_C_WCHAR through a conversion that it
  // sets up anew for each cell (most of a run's time).
  const auto charset = OptionValue(text, "CHARSET");
  reads_bytes_ = driver_name.find("sqlite3odbc") != std::string::npos ||
                 (driver_name.find("maodbc") != std::string::npos &&
                  (!charset || Lower(*charset).rfind("utf8", 0) == 0));
}

void Connection::Connect(std::string_view connect_text) {
  dbc_ = Handle(SQL_HANDLE_DBC, env_.get(), "Cannot make a database connection");
  // Only reads: say so to drivers that can use it. Not every driver can.
  SQLSetConnectAttr(dbc_.get(), SQL_ATTR_ACCESS_MODE,
                    reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);
  const SQLULEN login = watchdog_.limit().count() > 0
                            ? static_cast<SQLULEN>(watchdog_.limit().count())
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
  const Handle stmt(SQL_HANDLE_STMT, dbc_.get(), "Cannot make a statement");
  const auto wide = ToWide("pragma busy_timeout = " + std::to_string(ms));
  stmt.check(SQLExecDirectW(stmt.get(), const_cast<SQLWCHAR*>(wide.data()),
                            static_cast<SQLINTEGER>(wide.size())),
             "Cannot set how long the database waits for a lock");
}

std::string Connection::DriverName() const {
  SQLWCHAR name[256] = {};
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(SQLGetInfoW(dbc_.get(), SQL_DRIVER_NAME, name, sizeof name, &length)))
    return {};
  return FromWide(name, static_cast<std::size_t>(length) / sizeof(SQLWCHAR));
}

Connection::~Connection() { EndSnapshot(); }

void Connection::MarkFailure(Error& e) const {
  if (watchdog_.fired()) e.MarkTimedOut(watchdog_.limit());
  if (ConnectionDead(dbc_.get())) e.MarkConnectionDead();
}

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
  // Repeatable read where the engine offers it; the engine's own level
  // (serializable for SQLite) otherwise.
  SQLSetConnectAttr(dbc_.get(), SQL_ATTR_TXN_ISOLATION,
                    reinterpret_cast<SQLPOINTER>(SQL_TXN_REPEATABLE_READ), 0);
  if (SQL_SUCCEEDED(SQLSetConnectAttr(dbc_.get(), SQL_ATTR_AUTOCOMMIT,
                                      reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)))
    in_snapshot_ = true;
}

void Connection::EndSnapshot() noexcept {
  if (!in_snapshot_) return;
  in_snapshot_ = false;
  const Watchdog::Call call(&watchdog_);
  SQLEndTran(SQL_HANDLE_DBC, dbc_.get(), SQL_ROLLBACK);
  SQLSetConnectAttr(dbc_.get(), SQL_ATTR_AUTOCOMMIT,
                    reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
}

Recordset::Recordset() = default;
Recordset::~Recordset() {
  // Freeing a statement may wait for the server (psqlODBC closes its
  // prepared statement there).
  const Watchdog::Call call(watchdog_);
  Close();
  stmt_.reset();
}
Recordset::Recordset(Recordset&&) noexcept = default;
Recordset& Recordset::operator=(Recordset&& other) noexcept {
  if (this != &other) {
    {
      const Watchdog::Call call(watchdog_);
      Close();
      stmt_.reset();
    }
    dbc_ = other.dbc_;
    watchdog_ = other.watchdog_;
    stmt_ = std::move(other.stmt_);
    connection_ = std::move(other.connection_);
    columns_ = std::move(other.columns_);
    lookups_ = std::move(other.lookups_);
    next_lookup_ = other.next_lookup_;
    row_ = std::move(other.row_);
    early_ = std::move(other.early_);
    early_rows_ = other.early_rows_;
    early_next_ = other.early_next_;
    int_params_ = std::move(other.int_params_);
    real_params_ = std::move(other.real_params_);
    param_lengths_ = std::move(other.param_lengths_);
    bound_as_int_ = std::move(other.bound_as_int_);
    scratch_ = std::move(other.scratch_);
    invalid_texts_ = other.invalid_texts_;
    unwritable_texts_ = other.unwritable_texts_;
    bytes_ = std::move(other.bytes_);
    shown_ = std::exchange(other.shown_, nullptr);
    shown_cell_ = other.shown_cell_;
    shown_left_ = other.shown_left_;
    prepared_ = other.prepared_;
    described_ = other.described_;
    open_ = std::exchange(other.open_, false);
    at_end_ = std::exchange(other.at_end_, true);
    cursor_open_ = std::exchange(other.cursor_open_, false);
    row_count_ = other.row_count_;
    count_source_ = other.count_source_;
  }
  return *this;
}

// A failure of the driver passes on as it is, marked when the connection is
// dead with it.
template <class Step>
void Recordset::Guarded(Step&& step) {
  try {
    const Watchdog::Call call(watchdog_);
    step();
  } catch (Error& e) {
    if (watchdog_ != nullptr) {
      bool busy = false;
      for (const auto& r : e.records()) busy = busy || (r.native != 0 && r.native == watchdog_->busy_code());
      if (watchdog_->fired() || busy) e.MarkTimedOut(watchdog_->limit());
    }
    if (ConnectionDead(dbc_)) e.MarkConnectionDead();
    throw;
  }
}

// The statements to come are made on c. A statement of another connection
// goes first, while that connection is still held.
void Recordset::Use(Connection& c) {
  if (auto link = c.keep_alive(); link != connection_) {
    stmt_.reset();
    connection_ = std::move(link);
  }
  dbc_ = c.get();
  watchdog_ = c.watchdog();
}

void Recordset::Open(Connection& c, std::string_view sql, bool with_count) {
  Close();
  Use(c);
  Guarded([&] { OpenOn(c, sql, with_count); });
}

void Recordset::OpenOn(Connection& c, std::string_view sql, bool with_count) {
  Run(c, sql);
  if (with_count) CountRows(c, sql);
  at_end_ = !FetchRow(row_);
}

void Recordset::Run(Connection& c, std::string_view sql) {
  stmt_ = Handle(SQL_HANDLE_STMT, c.get(), "Cannot make a statement");
  invalid_texts_ = c.invalid_texts();
  unwritable_texts_ = c.unwritable_texts();
  bound_as_int_.clear();
  prepared_ = false;
  described_ = false;
  const auto wide = ToWide(c.Translate(sql));
  stmt_.check(SQLExecDirectW(stmt_.get(), const_cast<SQLWCHAR*>(wide.data()),
                             static_cast<SQLINTEGER>(wide.size())),
              "The query could not be run");
  cursor_open_ = true;
  open_ = true;
  Describe();
}

void Recordset::OpenToCapture(Connection& c, std::string_view sql) {
  Close();
  Use(c);
  Guarded([&] {
    Run(c, sql);
    CountRows(c, sql);
  });
}

bool Recordset::ExecuteToCapture(const std::vector<Value>& keys) {
  bool ran = false;
  Guarded([&] { ran = ExecuteWith(keys); });
  return ran;
}

bool Recordset::CaptureRow(RawRows& rows) {
  if (early_next_ < early_rows_) {
    const std::size_t width = columns_->size();
    rows.AppendCells(early_, early_next_++ * width, width);
    return true;
  }
  return FetchInto(rows);
}

bool Recordset::FetchInto(RawRows& rows) {
  bool got = false;
  Guarded([&] {
    if (stmt_.check(SQLFetch(stmt_.get()), "Cannot read the next row") == SQL_NO_DATA) return;
    const auto n = static_cast<SQLUSMALLINT>(columns_->size());
    for (SQLUSMALLINT i = 1; i <= n; ++i) ReadCell(i, rows);
    got = true;
  });
  return got;
}

void Recordset::Show(const std::shared_ptr<const Columns>& columns, const RawRows& rows,
                     std::size_t first_cell, std::size_t count) {
  Close();
  if (columns != columns_) {
    columns_ = columns;
    lookups_.clear();
    next_lookup_ = 0;
  }
  open_ = true;
  at_end_ = count == 0 || !columns_;
  if (at_end_) return;
  shown_ = &rows;
  shown_cell_ = first_cell;
  shown_left_ = count - 1;
  DecodeRow(rows, first_cell, row_);
}

void Recordset::Prepare(Connection& c, std::string_view sql) {
  Close();
  Use(c);
  Guarded([&] {
    stmt_ = Handle(SQL_HANDLE_STMT, c.get(), "Cannot make a statement");
    invalid_texts_ = c.invalid_texts();
    unwritable_texts_ = c.unwritable_texts();
    bound_as_int_.clear();
    described_ = false;
    const auto wide = ToWide(c.Translate(sql));
    stmt_.check(SQLPrepareW(stmt_.get(), const_cast<SQLWCHAR*>(wide.data()),
                            static_cast<SQLINTEGER>(wide.size())),
                "The query could not be prepared");
    prepared_ = true;
  });
}

void Recordset::Execute(const std::vector<Value>& keys) {
  Guarded([&] {
    if (ExecuteWith(keys)) at_end_ = !FetchRow(row_);
  });
}

bool Recordset::ExecuteWith(const std::vector<Value>& keys) {
  Close();
  if (!prepared_) throw std::logic_error("Execute without Prepare");
  open_ = true;
  at_end_ = true;
  bool same_kinds = keys.size() == bound_as_int_.size();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const bool whole = keys[i].Integer().has_value();
    if (!whole && !keys[i].Number())
      return false;  // a Null or a text that is not a number finds nothing
    same_kinds = same_kinds && bound_as_int_[i] == whole;
  }
  if (!same_kinds) BindKeys(keys);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (bound_as_int_[i])
      int_params_[i] = *keys[i].Integer();
    else
      real_params_[i] = *keys[i].Number();
  }
  stmt_.check(SQLExecute(stmt_.get()), "The query could not be run");
  cursor_open_ = true;
  if (!described_) Describe();
  at_end_ = false;
  return true;
}

void Recordset::BindKeys(const std::vector<Value>& keys) {
  bound_as_int_.clear();
  stmt_.check(SQLFreeStmt(stmt_.get(), SQL_RESET_PARAMS), "Cannot bind a key");
  int_params_.assign(keys.size(), 0);
  real_params_.assign(keys.size(), 0);
  param_lengths_.assign(keys.size(), 0);
  std::vector<bool> as_int(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const auto n = static_cast<SQLUSMALLINT>(i + 1);
    as_int[i] = keys[i].Integer().has_value();
    if (as_int[i])
      stmt_.check(SQLBindParameter(stmt_.get(), n, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                                   &int_params_[i], 0, &param_lengths_[i]),
                  "Cannot bind a key");
    else
      stmt_.check(SQLBindParameter(stmt_.get(), n, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0,
                                   &real_params_[i], 0, &param_lengths_[i]),
                  "Cannot bind a key");
  }
  bound_as_int_ = std::move(as_int);
}

const Value& Recordset::Field(std::string_view name) const {
  if (!open_ || at_end_) throw MissingColumn(name);
  return row_[ColumnIndex(name)];
}

std::size_t Recordset::ColumnIndex(std::string_view name) const {
  const auto same = [&](const Lookup& l) { return l.text == name.data() && l.name == name; };
  if (next_lookup_ < lookups_.size() && same(lookups_[next_lookup_]))
    return lookups_[next_lookup_++].column;
  for (std::size_t k = 0; k < lookups_.size(); ++k)
    if (same(lookups_[k])) {
      next_lookup_ = k + 1;
      return lookups_[k].column;
    }
  const auto i = columns_ ? FindColumn(*columns_, name) : std::nullopt;
  if (!i) throw MissingColumn(name);
  // Names from texts made for one call are not kept past a bound.
  if (lookups_.size() < 64) {
    lookups_.push_back({name.data(), std::string(name), *i});
    next_lookup_ = lookups_.size();
  }
  return *i;
}

void Recordset::MoveNext() {
  if (!open_ || at_end_) return;
  if (shown_ != nullptr) {
    if (shown_left_ == 0) {
      at_end_ = true;
      return;
    }
    --shown_left_;
    shown_cell_ += columns_->size();
    DecodeRow(*shown_, shown_cell_, row_);
    return;
  }
  Guarded([&] { at_end_ = !FetchRow(row_); });
}

void Recordset::Close() noexcept {
  if (cursor_open_ && stmt_) {
    const Watchdog::Call call(watchdog_);
    SQLFreeStmt(stmt_.get(), SQL_CLOSE);
  }
  cursor_open_ = false;
  open_ = false;
  at_end_ = true;
  shown_ = nullptr;
  // The row's values are kept for their room: a closed recordset shows none.
  early_.Clear();
  early_rows_ = early_next_ = 0;
  row_count_ = 0;
  count_source_ = RowCountSource::kNone;
}

void Recordset::Describe() {
  SQLSMALLINT count = 0;
  stmt_.check(SQLNumResultCols(stmt_.get(), &count), "Cannot read the result's columns");
  auto columns = std::make_shared<Columns>();
  lookups_.clear();
  next_lookup_ = 0;
  for (SQLSMALLINT i = 1; i <= count; ++i) {
    SQLWCHAR name[256] = {};
    SQLSMALLINT name_length = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    stmt_.check(SQLDescribeColW(stmt_.get(), static_cast<SQLUSMALLINT>(i), name,
                                static_cast<SQLSMALLINT>(std::size(name)), &name_length, &type,
                                &size, &digits, &nullable),
                "Cannot read the result's columns");
    ColumnInfo c{Lower(FromWide(name, std::min<std::size_t>(static_cast<std::size_t>(name_length),
                                                            std::size(name) - 1))),
                 ColumnInfo::kText};
    switch (type) {
      case SQL_BIT:
      case SQL_TINYINT:
      case SQL_SMALLINT:
      case SQL_INTEGER:
      case SQL_BIGINT:
      case SQL_NUMERIC:
      case SQL_DECIMAL:
      case SQL_FLOAT:  // ODBC's double precision (PostgreSQL's, with 17 digits)
      case SQL_DOUBLE:
        c.kind = ColumnInfo::kNumber;
        break;
      case SQL_REAL:
        c.kind = ColumnInfo::kNumber;
        c.read = ColumnInfo::kSingle;
        break;
      case SQL_CHAR:
      case SQL_WCHAR:
        c.read = ColumnInfo::kFixedText;
        break;
      case SQL_DATE:
      case SQL_TIMESTAMP:
      case SQL_TYPE_DATE:
      case SQL_TYPE_TIMESTAMP:
        c.kind = ColumnInfo::kDate;
        break;
      default:
        break;
    }
    columns->push_back(std::move(c));
  }
  columns_ = std::move(columns);
  described_ = true;
}

namespace {

// Reads a cell through SQLGetData as c_type, in pieces of growing size, each
// into room(read, n): room for n units (and a terminating zero) after the
// read units of the pieces before. Returns the units read; none for a Null.
template <typename Room>
std::optional<std::size_t> ReadPieces(const Handle& stmt, SQLUSMALLINT column, SQLSMALLINT c_type,
                                      std::size_t unit, Room room) {
  std::size_t read = 0, n = 1024;
  for (;;) {
    SQLLEN indicator = 0;
    const SQLRETURN rc = stmt.check(SQLGetData(stmt.get(), column, c_type, room(read, n),
                                               static_cast<SQLLEN>(n * unit), &indicator),
                                    "Cannot read a column");
    if (rc == SQL_NO_DATA) break;
    if (indicator == SQL_NULL_DATA) return std::nullopt;
    const std::size_t capacity = n - 1;  // and its terminating zero
    read += indicator != SQL_NO_TOTAL && static_cast<std::size_t>(indicator) / unit < capacity
                ? static_cast<std::size_t>(indicator) / unit
                : capacity;
    if (rc == SQL_SUCCESS) break;
    if (n < (1u << 16)) n *= 4;
  }
  return read;
}

}  // namespace

// Reads the cell's text onto rows, in pieces when it is longer than the
// room first given.
void Recordset::ReadCell(SQLUSMALLINT column, RawRows& rows) {
  const ColumnInfo::Read read = (*columns_)[column - 1].read;
  if (read == ColumnInfo::kSingle) return ReadSingle(column, rows);
  const std::size_t start = rows.used_;
  // The pieces before stay in rows while it grows for the next.
  const auto units =
      invalid_texts_ != nullptr
          ? ReadBytes(column, rows)
          : ReadPieces(stmt_, column, SQL_C_WCHAR, sizeof(SQLWCHAR),
                       [&](std::size_t done, std::size_t n) {
                         rows.used_ = start + done;
                         return rows.Room(n);
                       });
  if (!units) {
    rows.used_ = start;
    rows.cells_.push_back({start, RawRows::kNull});
    return;
  }
  rows.used_ = start + *units;
  if (read == ColumnInfo::kFixedText)
    while (rows.used_ > start && rows.text_[rows.used_ - 1] == u' ') --rows.used_;
  rows.cells_.push_back({start, rows.used_ - start});
  // A text that XML cannot hold as it is: a control character but tab, line
  // feed and carriage return, or U+FFFE or U+FFFF (a unit of a surrogate
  // pair is never either; a lone one is read as U+FFFD).
  for (std::size_t i = start; i < rows.used_; ++i) {
    const SQLWCHAR u = rows.text_[i];
    if ((u < 0x20 && !IsXmlCharacter(u)) || u >= 0xFFFE) {
      NoteUnwritable(column, rows, start, rows.used_);
      break;
    }
  }
}

// The cell's stored bytes put in UTF-16 by the rule of text/utf.h: the same
// text as the driver's SQL_C_WCHAR where they are UTF-8, but for the
// characters U+100000 to U+10FFFF (private use), which that text has wrong
// (U+100801 as U+0801); a cell whose bytes are not UTF-8 is noted.
std::optional<std::size_t> Recordset::ReadBytes(SQLUSMALLINT column, RawRows& rows) {
  const auto used = ReadPieces(stmt_, column, SQL_C_CHAR, 1, [&](std::size_t done, std::size_t n) {
    if (bytes_.size() < done + n) bytes_.resize(done + n);
    return bytes_.data() + done;
  });
  if (!used) return std::nullopt;
  const std::string_view bytes(bytes_.data(), *used);
  bool well_formed = true;
  const std::size_t units = Utf8ToUtf16(bytes, rows.Room(*used), well_formed);
  if (!well_formed) Note(*invalid_texts_, column, bytes);
  return units;
}

// Notes a text, by its bytes, with the table and column that the driver
// says it comes from.
void Recordset::Note(InvalidTexts& texts, SQLUSMALLINT column, std::string_view bytes) const {
  const auto attribute = [&](SQLUSMALLINT field) {
    SQLWCHAR name[256] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLColAttributeW(stmt_.get(), column, field, name, sizeof name, &length,
                                        nullptr)))
      return std::string();
    return FromWide(name, std::min<std::size_t>(static_cast<std::size_t>(length) / sizeof(SQLWCHAR),
                                                std::size(name) - 1));
  };
  texts.Add({attribute(SQL_DESC_BASE_TABLE_NAME), attribute(SQL_DESC_BASE_COLUMN_NAME),
             (*columns_)[column - 1].name, std::string(bytes)});
}

// Notes a text that holds a character XML cannot hold, by its UTF-8 form.
void Recordset::NoteUnwritable(SQLUSMALLINT column, const RawRows& rows, std::size_t start,
                               std::size_t end) const {
  if (unwritable_texts_ != nullptr)
    Note(*unwritable_texts_, column, FromWide(rows.text_.get() + start, end - start));
}

// A single-precision cell as binary, in the shortest text that reads back
// as the same value ("1234567.9" for 1234567.875).
void Recordset::ReadSingle(SQLUSMALLINT column, RawRows& rows) {
  const std::size_t start = rows.used_;
  SQLREAL value = 0;
  SQLLEN indicator = 0;
  stmt_.check(SQLGetData(stmt_.get(), column, SQL_C_FLOAT, &value, sizeof value, &indicator),
              "Cannot read a column");
  if (indicator == SQL_NULL_DATA) {
    rows.cells_.push_back({start, RawRows::kNull});
    return;
  }
  char text[32];
  const char* end = std::to_chars(text, text + sizeof text, value).ptr;
  SQLWCHAR* at = rows.Room(static_cast<std::size_t>(end - text));
  for (const char* p = text; p < end; ++p) *at++ = static_cast<SQLWCHAR>(*p);
  rows.used_ += static_cast<std::size_t>(end - text);
  rows.cells_.push_back({start, rows.used_ - start});
}

void Recordset::DecodeRow(const RawRows& rows, std::size_t first_cell,
                          std::vector<Value>& row) const {
  const Columns& columns = *columns_;
  row.resize(columns.size());
  for (std::size_t i = 0; i < columns.size(); ++i)
    rows.DecodeInto(row[i], first_cell + i, columns[i].kind);
}

// Reads every column of the next row. Numbers and dates are read as the
// driver's text and parsed (see DecodeCell), so that every engine gives the
// same values.
bool Recordset::FetchRow(std::vector<Value>& row) {
  scratch_.Clear();
  if (!CaptureRow(scratch_)) return false;
  DecodeRow(scratch_, 0, row);
  return true;
}

// Measured (Debian 12): the SQLite driver (0.9998) and psqlODBC (13.02) tell
// the count in SQL_DIAG_CURSOR_ROW_COUNT; MariaDB Connector/ODBC (3.1.15)
// answers 0 there and the count by SQLRowCount; psqlODBC with
// UseDeclareFetch=1 answers -1 to both, and the rows are read ahead.
bool Recordset::DriverRowCount() {
  SQLLEN cursor_count = 0;
  if (SQL_SUCCEEDED(SQLGetDiagField(SQL_HANDLE_STMT, stmt_.get(), 0, SQL_DIAG_CURSOR_ROW_COUNT,
                                    &cursor_count, 0, nullptr)) &&
      cursor_count > 0) {
    row_count_ = cursor_count;
    count_source_ = RowCountSource::kCursorRowCount;
  } else if (SQLLEN n = 0; SQL_SUCCEEDED(SQLRowCount(stmt_.get(), &n)) && n > 0) {
    row_count_ = n;
    count_source_ = RowCountSource::kRowCount;
  }
  return count_source_ != RowCountSource::kNone;
}

// Reads the first row ahead, so that a query whose first row cannot be read
// fails at its opening and an empty one is known at once. When the driver
// does not tell the count (psqlODBC reading through a cursor), a second
// query counts the rows of the same text, in the same read transaction; one
// that cannot be counted so has its rows read ahead to count them, which is
// correct with any driver, at the cost of holding them.
void Recordset::CountRows(Connection& c, std::string_view sql) {
  const bool told = DriverRowCount();
  if (FetchInto(early_)) ++early_rows_;
  if (early_rows_ == 0) {
    row_count_ = 0;
    count_source_ = RowCountSource::kEmpty;
    return;
  }
  if (told || CountByQuery(c, sql)) return;
  while (FetchInto(early_)) ++early_rows_;
  row_count_ = static_cast<std::int64_t>(early_rows_);
  count_source_ = RowCountSource::kBuffered;
}

bool Recordset::CountByQuery(Connection& c, std::string_view sql) {
  try {
    const Handle count(SQL_HANDLE_STMT, c.get(), "Cannot make a statement");
    const auto wide = ToWide("select count(*) from (" + c.Translate(sql) + ") tally_counted");
    count.check(SQLExecDirectW(count.get(), const_cast<SQLWCHAR*>(wide.data()),
                               static_cast<SQLINTEGER>(wide.size())),
                "The rows could not be counted");
    SQLBIGINT n = 0;
    SQLLEN indicator = 0;
    if (count.check(SQLFetch(count.get()), "The rows could not be counted") == SQL_NO_DATA)
      return false;
    count.check(SQLGetData(count.get(), 1, SQL_C_SBIGINT, &n, sizeof n, &indicator),
                "The rows could not be counted");
    if (indicator == SQL_NULL_DATA || n < static_cast<SQLBIGINT>(early_rows_)) return false;
    row_count_ = n;
    count_source_ = RowCountSource::kCounted;
    return true;
  } catch (const Error&) {
    if (ConnectionDead(dbc_)) throw;
    return false;
  }
}

}  // namespace tally::db
