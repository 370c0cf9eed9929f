#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dates/year_window.h"
#include "source_db/driver_logs.h"
#include "source_db/noted_texts.h"
#include "source_db/odbc.h"
#include "source_db/raw_rows.h"
#include "source_db/value.h"
#include "source_db/watchdog.h"

namespace tally::db {

// The names of the data sources the driver manager knows, the user's and
// the system's (SQLDataSources), each once, in its order; empty when it
// knows none or cannot be asked.
std::vector<std::string> DataSourceNames();

// A column that the current row does not have.
class MissingColumn : public std::runtime_error {
 public:
  explicit MissingColumn(std::string_view name);
};

// The connection to the source database. It asks the driver for read-only
// access, and every query text passes through the date-literal bridge.
class Connection {
 public:
  // Opens the connection; throws Error with the driver's words. With an
  // answer limit, no call of the driver, the connecting included, waits
  // longer than that for the database (see Watchdog): the call fails with
  // Error::timed_out(). Zero bounds nothing but the login (30 s).
  Connection(std::string_view connect_text, TwoDigitYearWindow window = {},
             std::chrono::seconds answer_limit = std::chrono::seconds(0));
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  SQLHDBC get() const { return dbc_.get(); }
  Watchdog* watchdog() const { return &watchdog_; }
  const Handle& handle() const { return dbc_; }
  // What a statement made on the connection holds, so that the connection's
  // handles stay until the last statement on them is freed, even past the
  // Connection itself.
  std::shared_ptr<const void> keep_alive() const { return link_; }
  std::string Translate(std::string_view sql) const;
  // Marks the failure of a call made on the connection outside a Recordset
  // (a catalog function) as a Recordset's are: timed out when the watchdog
  // fired during it, dead when the driver says the connection is.
  void MarkFailure(Error& e) const;
  // The texts met on the connection whose stored bytes are not UTF-8; null
  // for a driver that hands out no such text as it is (see NotedTexts).
  NotedTexts* non_utf8_texts() const { return reads_bytes_ ? &link_->non_utf8_texts : nullptr; }
  // The texts met on the connection that hold a character XML cannot hold
  // (see IsXmlCharacter), whatever the driver: an import file cannot carry
  // them as they are.
  NotedTexts* unwritable_texts() const { return &link_->unwritable_texts; }
  // Whether the driver reads the whole result of a query when it runs it,
  // and cannot be told to do otherwise inside a read transaction: the SQLite
  // driver (it steps through a result only outside of one).
  bool holds_whole_results() const { return holds_whole_results_; }
  // The engine behind the driver, for the habits that differ between them.
  enum class Engine { kSqlite, kPostgresql, kMariadb, kOther };
  Engine engine() const { return engine_; }

  // One read transaction for a whole run: the run sees one state of the
  // database, and file engines are not locked and unlocked per query.
  // Drivers that cannot do it are left in autocommit.
  void BeginSnapshot();
  void EndSnapshot() noexcept;

 private:
  void Connect(std::string_view connect_text);
  void WaitForLocks(long ms);
  std::string DriverName() const;

  // The driver manager's environment and the connection's handle, shared
  // with the statements made on it: disconnected and freed after the last,
  // and the driver's log files that the disconnecting leaves removed. The
  // watchdog outlives the handles, whose sockets it may shut down.
  struct Link {
    std::unique_ptr<Watchdog> watchdog;
    Handle env;
    Handle dbc;
    bool connected = false;
    DriverLogs driver_logs;
    NotedTexts non_utf8_texts;
    NotedTexts unwritable_texts;
    ~Link();
  };
  std::shared_ptr<Link> link_ = std::make_shared<Link>();
  Handle& env_ = link_->env;
  Handle& dbc_ = link_->dbc;
  bool& connected_ = link_->connected;
  Watchdog& watchdog_;
  TwoDigitYearWindow window_;
  bool holds_whole_results_ = false;
  Engine engine_ = Engine::kOther;
  bool in_snapshot_ = false;
  bool reads_bytes_ = false;
};

// Keeps a run inside one read transaction.
class Snapshot {
 public:
  explicit Snapshot(Connection& c) : c_(c) { c_.BeginSnapshot(); }
  ~Snapshot() { c_.EndSnapshot(); }
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;

 private:
  Connection& c_;
};

// How a result set learned its number of rows: from the driver, by a count
// query of its own, by reading every row ahead, or from its first fetch.
enum class RowCountSource { kNone, kCursorRowCount, kRowCount, kCounted, kBuffered, kEmpty };

// A result set: the rows of one query, read forward. Values are read for the
// whole row when the reader moves onto it, so a column may be read any number
// of times, by name, without regard to case.
class Recordset {
 public:
  Recordset();
  ~Recordset();
  Recordset(Recordset&&) noexcept;
  Recordset& operator=(Recordset&&) noexcept;

  // Runs a query text and positions on its first row. With with_count the
  // number of rows is known at once (the driver's count where it has one,
  // otherwise that of a query counting its rows, or failing that the rows
  // are read ahead).
  void Open(Connection& c, std::string_view sql, bool with_count = true);
  // Prepares a query with "?" markers, to be run with Execute.
  void Prepare(Connection& c, std::string_view sql);
  // Runs the prepared query with these keys for its markers. A key that is
  // Null or not a number cannot be looked up: the result is empty.
  void Execute(const std::vector<Value>& keys);

  bool IsOpen() const { return open_; }
  bool AtEnd() const { return at_end_; }
  std::int64_t RowCount() const { return row_count_; }
  RowCountSource row_count_source() const { return count_source_; }

  // The current row's value of a column; throws MissingColumn.
  const Value& Field(std::string_view name) const;
  void MoveNext();
  // Closes the cursor; a prepared query stays prepared.
  void Close() noexcept;

  // For a reader that takes the rows as the driver gives them, to be shown
  // elsewhere. Runs a query text and counts its rows as Open does, reading
  // ahead what that takes; CaptureRow then gives every row from the first.
  void OpenToCapture(Connection& c, std::string_view sql);
  // Runs the prepared query with these keys without reading a row; false,
  // with nothing run, when a key cannot be looked up (see Execute).
  bool ExecuteToCapture(const std::vector<Value>& keys);
  // Reads the next row's cells onto rows; false after the last row.
  bool CaptureRow(RawRows& rows);
  // The result's columns, once it has been run; the same object while the
  // query stays as it is.
  const std::shared_ptr<const Columns>& columns() const { return columns_; }

  // Shows rows captured elsewhere: count rows of these columns from the
  // cell first_cell on, positioned on the first. The rows must stay as they
  // are until the next Show or Close.
  void Show(const std::shared_ptr<const Columns>& columns, const RawRows& rows,
            std::size_t first_cell, std::size_t count);

 private:
  void OpenOn(Connection& c, std::string_view sql, bool with_count);
  void Run(Connection& c, std::string_view sql);
  bool ExecuteWith(const std::vector<Value>& keys);
  void BindKeys(const std::vector<Value>& keys);
  void Describe();
  void ReadCell(SQLUSMALLINT column, RawRows& rows);
  void ReadSingle(SQLUSMALLINT column, RawRows& rows);
  // The units of the cell's text added at the end of rows; none for a Null.
  std::optional<std::size_t> ReadBytes(SQLUSMALLINT column, RawRows& rows);
  void Note(NotedTexts& texts, SQLUSMALLINT column, std::string_view bytes) const;
  void NoteUnwritable(SQLUSMALLINT column, const RawRows& rows, std::size_t start,
                      std::size_t end) const;
  void DecodeRow(const RawRows& rows, std::size_t first_cell, std::vector<Value>& row) const;
  bool FetchRow(std::vector<Value>& row);
  bool DriverRowCount();
  void CountRows(Connection& c, std::string_view sql);
  bool CountByQuery(Connection& c, std::string_view sql);
  bool FetchInto(RawRows& rows);
  template <class Step>
  void Guarded(Step&& step);

  // A column found by name, and where that name's text was: the lines ask
  // for the same names, from the same texts, row after row and mostly in
  // the same order, so the next lookup is tried first.
  struct Lookup {
    const char* text;
    std::string name;  // as asked for
    std::size_t column;
  };
  std::size_t ColumnIndex(std::string_view name) const;

  void Use(Connection& c);

  // The connection's handles, kept while the statement is (declared first,
  // so that it goes last).
  std::shared_ptr<const void> connection_;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  Watchdog* watchdog_ = nullptr;  // the connection's
  Handle stmt_;
  std::shared_ptr<const Columns> columns_;
  mutable std::vector<Lookup> lookups_;  // of these columns
  mutable std::size_t next_lookup_ = 0;
  std::vector<Value> row_;
  // Rows read ahead at the opening (see CountRows), given out first.
  RawRows early_;
  std::size_t early_rows_ = 0, early_next_ = 0;
  // The keys' buffers, bound to the prepared statement as whole numbers or
  // as reals; they stay bound while the next keys are of the same kinds.
  std::vector<SQLBIGINT> int_params_;
  std::vector<double> real_params_;
  std::vector<SQLLEN> param_lengths_;
  std::vector<bool> bound_as_int_;
  RawRows scratch_;  // the row being read, for a recordset that reads its own
  // Where the texts whose bytes are not UTF-8 are noted, when the texts are
  // read as their bytes (see Connection::non_utf8_texts), and the bytes of
  // the cell being read.
  NotedTexts* non_utf8_texts_ = nullptr;
  std::vector<char> bytes_;
  // Where the texts that hold a character XML cannot hold are noted.
  NotedTexts* unwritable_texts_ = nullptr;
  // Rows shown from elsewhere: where the current row's cells begin, and how
  // many rows are left after it.
  const RawRows* shown_ = nullptr;
  std::size_t shown_cell_ = 0;
  std::size_t shown_left_ = 0;
  bool prepared_ = false;
  bool described_ = false;
  bool open_ = false;
  bool at_end_ = true;
  bool cursor_open_ = false;
  std::int64_t row_count_ = 0;
  RowCountSource count_source_ = RowCountSource::kNone;
};

}  // namespace tally::db
