#pragma once

// Small owners for the ODBC C API. Every return code passes through check(),
// which turns a failure into an Error that carries what the driver said.

#include <sql.h>
#include <sqlext.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tally::db {

// One diagnostic record of a driver or of the driver manager.
struct Diagnostic {
  std::string sqlstate;
  long native = 0;
  std::string message;
};

class Error : public std::runtime_error {
 public:
  Error(const std::string& what_failed, std::vector<Diagnostic> records);
  const std::vector<Diagnostic>& records() const { return records_; }
  // The SQLSTATE of the first record, or empty.
  std::string sqlstate() const;
  // What the driver said, in one line: "[42S02] no such table: x (native 1)".
  std::string driver_message() const;
  // The driver holds the connection for dead after this failure (see
  // Recordset): no later statement on it can run.
  bool connection_dead() const { return connection_dead_; }
  void MarkConnectionDead() { connection_dead_ = true; }
  // The database did not answer within the bound of a call (see Watchdog):
  // said first among the records ("The database did not answer for 120 s"),
  // and the connection is dead.
  bool timed_out() const { return timed_out_; }
  void MarkTimedOut(std::chrono::seconds limit);

 private:
  std::vector<Diagnostic> records_;
  bool connection_dead_ = false;
  bool timed_out_ = false;
};

// Whether the failure lost the connection, so that a run on it must end
// (a query that merely fails does not): the driver holds the connection for
// dead, an SQLSTATE of class 08 or a timeout (HYT00, HYT01), or MySQL's and
// MariaDB's "server has gone away" and "lost connection during query"
// (native 2006, 2013).
bool IsConnectionLost(const Error& e);

std::vector<Diagnostic> Diagnostics(SQLSMALLINT handle_type, SQLHANDLE handle);

// "The database did not answer for 120 s".
std::string DatabaseTimedOutText(std::chrono::seconds limit);

// Throws Error for SQL_ERROR, SQL_INVALID_HANDLE and the like; returns rc
// for SQL_SUCCESS, SQL_SUCCESS_WITH_INFO and SQL_NO_DATA.
SQLRETURN check(SQLRETURN rc, SQLSMALLINT handle_type, SQLHANDLE handle, std::string_view what);

// Owns one ODBC handle of any type. Never throws from its destructor.
class Handle {
 public:
  Handle() = default;
  Handle(SQLSMALLINT type, SQLHANDLE input, std::string_view what);
  ~Handle();
  Handle(Handle&& other) noexcept;
  Handle& operator=(Handle&& other) noexcept;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  SQLHANDLE get() const { return h_; }
  SQLSMALLINT type() const { return type_; }
  explicit operator bool() const { return h_ != SQL_NULL_HANDLE; }
  SQLRETURN check(SQLRETURN rc, std::string_view what) const {
    return db::check(rc, type_, h_, what);
  }
  void reset() noexcept;

 private:
  SQLSMALLINT type_ = 0;
  SQLHANDLE h_ = SQL_NULL_HANDLE;
};

// UTF-16 (SQLWCHAR) to UTF-8 and back, by the rules of text/utf.h.
std::string FromWide(const SQLWCHAR* text, std::size_t length);
void AppendFromWide(std::string& out, const SQLWCHAR* text, std::size_t length);
std::basic_string<SQLWCHAR> ToWide(std::string_view utf8);

}  // namespace tally::db
