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
#include "source_db/row_reader.h"
#include "source_db/row_view.h"
#include "source_db/value.h"
#include "source_db/watchdog.h"

namespace tally::db {

// The names of the data sources the driver manager knows, the user's and
// the system's (SQLDataSources), each once, in its order; empty when it
// knows none or cannot be asked.
std::vector<std::string> DataSourceNames();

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
  // Whether the driver reads the whole result of a query when it runs it
  // while another one is open: MariaDB's always, and the SQLite driver,
  // which steps through one result at a time (the first query without
  // markers run while no other is open) and holds the others whole.
  bool holds_whole_results() const { return holds_whole_results_; }
  // Whether it holds whole even the result of a query run while no other is
  // open: MariaDB's.
  bool holds_first_result_whole() const { return holds_first_result_whole_; }
  // The engine behind the driver, for the habits that differ between them.
  enum class Engine { kSqlite, kPostgresql, kMariadb, kOther };
  Engine engine() const { return engine_; }

  // One read transaction for a whole run: the run sees one state of the
  // database, and file engines are not locked and unlocked per query.
  // Drivers that cannot do it are left in autocommit.
  void BeginSnapshot();
  void EndSnapshot() noexcept;
  bool in_snapshot() const { return in_snapshot_; }

 private:
  void Connect(std::string_view connect_text);
  void WaitForLocks(long ms);
  void KeepSqlitePages();
  // Runs a statement of the SQLite engine's own that gives no rows.
  void RunSqlite(const std::string& sql, const char* what) const;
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
  bool holds_first_result_whole_ = false;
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

// The rows of one query, read by its own reader and shown one at a time by
// its view; or rows read elsewhere, shown in its view (see Show). What the
// records' code reads is the view: a Recordset is read wherever a RowView is.
class Recordset {
 public:
  // Runs a query text and positions on its first row. With with_count the
  // number of rows is known at once (see RowReader::Open).
  void Open(Connection& c, std::string_view sql, bool with_count = true);
  // Prepares a query with "?" markers, to be run with Execute.
  void Prepare(Connection& c, std::string_view sql);
  // Runs the prepared query with these keys for its markers. A key that is
  // Null or not a number cannot be looked up: the result is empty.
  void Execute(const std::vector<Value>& keys);

  bool IsOpen() const { return view_.IsOpen(); }
  bool AtEnd() const { return view_.AtEnd(); }
  std::int64_t RowCount() const { return reader_.RowCount(); }
  RowCountSource row_count_source() const { return reader_.row_count_source(); }
  // The result's columns, once it has been run.
  const std::shared_ptr<const Columns>& columns() const { return reader_.columns(); }

  // The current row's value of a column; throws MissingColumn.
  const Value& Field(std::string_view name) const { return view_.Field(name); }
  void MoveNext();
  // Closes the cursor; a prepared query stays prepared.
  void Close() noexcept;

  // Shows rows read elsewhere, as RowView::Show does; its own reading is
  // closed.
  void Show(const std::shared_ptr<const Columns>& columns, const RawRows& rows,
            std::size_t first_cell, std::size_t count);

  const RowView& view() const { return view_; }
  operator const RowView&() const { return view_; }  // NOLINT: read as a view

 private:
  // Reads the next row of its own query and shows it; at the end, shows none.
  void ShowNext();

  RowReader reader_;
  RawRows row_;  // the row being shown, when it reads its own
  bool reading_ = false;  // whether the view shows the reader's rows
  RowView view_;
};

}  // namespace tally::db
