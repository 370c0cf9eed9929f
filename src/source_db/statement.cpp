/*
 * Runs queries on an ODBC statement handle and describes their columns. Run executes a text at
 * once; Prepare is followed by Execute, which binds the keys when their kinds change and runs the
 * query. Fetch then steps through the rows and CloseCursor ends them. All of them work on one
 * State, whose flags tell what is prepared or open. Run, Prepare and Fetch start no watchdog call
 * themselves; a caller can put one around them with Guarded.
 */
#include "source_db/statement.h"

#include <stdexcept>

#include "source_db/database.h"
#include "text/ascii.h"

namespace tally::db {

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

// What the statement holds, in one place that does not move: the driver
// keeps the addresses of the keys' buffers.
struct Statement::State {
  explicit State(Connection& c)
      : link(c.keep_alive()), dbc(c.get()), watchdog(c.watchdog()) {
    try {
      const Watchdog::Call call(watchdog);
      stmt = Handle(SQL_HANDLE_STMT, dbc, "Cannot make a statement");
    } catch (Error& e) {
      c.MarkFailure(e);
      throw;
    }
  }
  ~State() {
    // The handle is freed in this body, not left to its own destructor, which would run after this
    // watchdog call has ended.
    const Watchdog::Call call(watchdog);
    if (cursor_open) SQLFreeStmt(stmt.get(), SQL_CLOSE);
    stmt.reset();
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // The connection's handles, kept while the statement is (declared first,
  // so that they go last).
  std::shared_ptr<const void> link;
  SQLHDBC dbc;
  Watchdog* watchdog;
  Handle stmt;
  std::shared_ptr<const Columns> columns;
  // The keys' buffers, bound to the prepared statement as whole numbers or
  // as reals; they stay bound while the next keys are of the same kinds.
  std::vector<SQLBIGINT> int_params;
  std::vector<double> real_params;
  std::vector<SQLLEN> param_lengths;
  std::vector<bool> bound_as_int;
  bool prepared = false;
  bool cursor_open = false;
};

Statement::Statement(Connection& c) : state_(std::make_unique<State>(c)) {}
Statement::Statement() noexcept = default;
Statement::~Statement() = default;
Statement::Statement(Statement&&) noexcept = default;
Statement& Statement::operator=(Statement&&) noexcept = default;

const Handle& Statement::handle() const {
  static const Handle none;
  return state_ ? state_->stmt : none;
}

Watchdog* Statement::watchdog() const { return state_ ? state_->watchdog : nullptr; }

void MarkDriverFailure(Error& e, SQLHDBC dbc, const Watchdog* watchdog) {
  if (watchdog != nullptr) {
    bool busy = false;
    // A native code of 0 is passed over, so that a busy code of 0 matches no record.
    for (const auto& r : e.records()) busy = busy || (r.native != 0 && r.native == watchdog->busy_code());
    if (watchdog->fired() || busy) e.MarkTimedOut(watchdog->limit());
  }
  if (ConnectionDead(dbc)) e.MarkConnectionDead();
}

void Statement::MarkFailure(Error& e) const {
  if (state_) MarkDriverFailure(e, state_->dbc, state_->watchdog);
}

const std::shared_ptr<const Columns>& Statement::columns() const {
  static const std::shared_ptr<const Columns> none;
  return state_ ? state_->columns : none;
}

void Statement::Run(const Connection& c, std::string_view sql) {
  State& s = *state_;
  const auto wide = ToWide(c.Translate(sql));
  s.stmt.check(SQLExecDirectW(s.stmt.get(), const_cast<SQLWCHAR*>(wide.data()),
                              static_cast<SQLINTEGER>(wide.size())),
               "The query could not be run");
  // Set before Describe, so that the cursor is still closed later if describing the columns
  // throws.
  s.cursor_open = true;
  Describe();
}

void Statement::Prepare(const Connection& c, std::string_view sql) {
  State& s = *state_;
  const auto wide = ToWide(c.Translate(sql));
  s.stmt.check(SQLPrepareW(s.stmt.get(), const_cast<SQLWCHAR*>(wide.data()),
                           static_cast<SQLINTEGER>(wide.size())),
               "The query could not be prepared");
  s.prepared = true;
}

bool Statement::Execute(const std::vector<Value>& keys) {
  // ODBC refuses to execute a statement whose cursor is still open.
  CloseCursor();
  if (!state_ || !state_->prepared) throw std::logic_error("Execute without Prepare");
  State& s = *state_;
  // Bindings are kept while the number and kinds of keys agree. After the keys 7 and 1.5, the keys
  // 5 and 2.5 just refill the buffers, but 5 and 3.0 bind anew, since 3.0 counts as whole. When
  // the numbers differ, same_kinds starts false and bound_as_int is not indexed.
  bool same_kinds = keys.size() == s.bound_as_int.size();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const bool whole = keys[i].Integer().has_value();
    if (!whole && !keys[i].Number())
      return false;  // a Null or a text that is not a number finds nothing
    same_kinds = same_kinds && s.bound_as_int[i] == whole;
  }
  if (!same_kinds) BindKeys(keys);
  // The driver reads the bound buffers when SQLExecute runs, so new values are written in place,
  // without resizing the vectors.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (s.bound_as_int[i])
      s.int_params[i] = *keys[i].Integer();
    else
      s.real_params[i] = *keys[i].Number();
  }
  s.stmt.check(SQLExecute(s.stmt.get()), "The query could not be run");
  s.cursor_open = true;
  // A prepared query is described after its first run; later runs keep the same Columns object,
  // which RowView compares by address.
  if (!s.columns) Describe();
  return true;
}

void Statement::BindKeys(const std::vector<Value>& keys) {
  State& s = *state_;
  // Emptied first and set again at the end: if a binding throws, the next Execute with keys sees a
  // different count and binds them all again.
  s.bound_as_int.clear();
  // The old bindings are dropped before the vectors they point into are resized.
  s.stmt.check(SQLFreeStmt(s.stmt.get(), SQL_RESET_PARAMS), "Cannot bind a key");
  // The buffers get their full size before an address is given out, since growing a vector could
  // move it. Both kinds have a place for each key, so index i serves either; a length of 0 marks a
  // key as not Null.
  s.int_params.assign(keys.size(), 0);
  s.real_params.assign(keys.size(), 0);
  s.param_lengths.assign(keys.size(), 0);
  std::vector<bool> as_int(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const auto n = static_cast<SQLUSMALLINT>(i + 1);
    as_int[i] = keys[i].Integer().has_value();
    if (as_int[i])
      s.stmt.check(SQLBindParameter(s.stmt.get(), n, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0,
                                    0, &s.int_params[i], 0, &s.param_lengths[i]),
                   "Cannot bind a key");
    else
      s.stmt.check(SQLBindParameter(s.stmt.get(), n, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0,
                                    0, &s.real_params[i], 0, &s.param_lengths[i]),
                   "Cannot bind a key");
  }
  s.bound_as_int = std::move(as_int);
}

bool Statement::Fetch() {
  if (!state_) return false;
  return state_->stmt.check(SQLFetch(state_->stmt.get()), "Cannot read the next row") !=
         SQL_NO_DATA;
}

void Statement::CloseCursor() noexcept {
  if (!state_ || !state_->cursor_open) return;
  const Watchdog::Call call(state_->watchdog);
  // SQL_CLOSE drops the pending rows but keeps the prepared query and its bound keys.
  SQLFreeStmt(state_->stmt.get(), SQL_CLOSE);
  state_->cursor_open = false;
}

// Builds the list aside and stores it once complete, so a failure leaves the earlier columns in
// place. A statement without a result gets an empty list, not a null one.
void Statement::Describe() {
  State& s = *state_;
  SQLSMALLINT count = 0;
  s.stmt.check(SQLNumResultCols(s.stmt.get(), &count), "Cannot read the result's columns");
  auto columns = std::make_shared<Columns>();
  for (SQLSMALLINT i = 1; i <= count; ++i) {
    SQLWCHAR name[256] = {};
    SQLSMALLINT name_length = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    s.stmt.check(SQLDescribeColW(s.stmt.get(), static_cast<SQLUSMALLINT>(i), name,
                                 static_cast<SQLSMALLINT>(std::size(name)), &name_length, &type,
                                 &size, &digits, &nullable),
                 "Cannot read the result's columns");
    // ODBC reports a name's full length even when it was cut to fit: for 300 units, 255 are taken,
    // the room less the terminating zero.
    ColumnInfo c{AsciiLower(FromWide(name, std::min<std::size_t>(
                                                static_cast<std::size_t>(name_length),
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
      // SQL_DATE and SQL_TIMESTAMP are the ODBC 2 codes for the two types that follow.
      case SQL_DATE:
      case SQL_TIMESTAMP:
      case SQL_TYPE_DATE:
      case SQL_TYPE_TIMESTAMP:
        c.kind = ColumnInfo::kDate;
        break;
      // Other types stay text, such as varying-length strings and times of day.
      default:
        break;
    }
    columns->push_back(std::move(c));
  }
  s.columns = std::move(columns);
}

}  // namespace tally::db
