#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "source_db/odbc.h"
#include "source_db/raw_rows.h"
#include "source_db/value.h"
#include "source_db/watchdog.h"

namespace tally::db {

class Connection;

// One statement on a connection: its handle, the keys bound to its markers
// and the columns of its result. It keeps the connection's handles while it
// lives, even past the Connection itself, and frees its own first, under
// the connection's watchdog (freeing may wait for the server: psqlODBC
// closes its prepared statement there). Made empty; moved as a whole.
class Statement {
 public:
  Statement() noexcept;
  // Makes a statement on c.
  explicit Statement(Connection& c);
  ~Statement();
  Statement(Statement&&) noexcept;
  Statement& operator=(Statement&&) noexcept;

  explicit operator bool() const { return state_ != nullptr; }
  const Handle& handle() const;

  // Runs a query text (through the connection's date-literal bridge) and
  // describes its columns.
  void Run(const Connection& c, std::string_view sql);
  // Prepares a query with "?" markers, to be run with Execute.
  void Prepare(const Connection& c, std::string_view sql);
  // Runs the prepared query with these keys for its markers; false, with
  // nothing run, when a key is Null or not a number (it cannot be looked up).
  bool Execute(const std::vector<Value>& keys);
  // Moves onto the next row; false after the last.
  bool Fetch();
  // Closes the cursor; a prepared query stays prepared.
  void CloseCursor() noexcept;

  // The result's columns, once it has been run; the same object while the
  // query stays as it is.
  const std::shared_ptr<const Columns>& columns() const;

  // Runs step as one call of the driver, bounded by the watchdog; a failure
  // of the driver passes on as it is, marked timed out when the watchdog
  // fired during it or the database stayed locked, and dead when the driver
  // holds the connection for dead.
  template <class Step>
  decltype(auto) Guarded(Step&& step) const {
    try {
      const Watchdog::Call call(watchdog());
      return step();
    } catch (Error& e) {
      MarkFailure(e);
      throw;
    }
  }

 private:
  struct State;
  Watchdog* watchdog() const;
  void MarkFailure(Error& e) const;
  void Describe();
  void BindKeys(const std::vector<Value>& keys);

  std::unique_ptr<State> state_;
};

// Whether the driver holds the connection for dead, asked after a failure.
bool ConnectionDead(SQLHDBC dbc);

// A failure of the driver on dbc marked with what it means: timed out when
// the watchdog fired during it or the engine said it was kept waiting (its
// busy code), dead when the driver holds the connection for dead.
void MarkDriverFailure(Error& e, SQLHDBC dbc, const Watchdog* watchdog);

}  // namespace tally::db
