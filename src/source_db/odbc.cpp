/*
 * Wraps the ODBC calls so that handles free themselves and failures become exceptions. A return
 * code goes through check, which collects the handle's diagnostic records and throws them in an
 * Error; IsConnectionLost later reads those records to tell a lost connection from a failed query.
 * Text crosses between the driver's UTF-16 and the program's UTF-8 in the conversions at the end,
 * which the diagnostics use too.
 */
#include "source_db/odbc.h"

#include <utility>

#include "text/utf.h"

namespace tally::db {

// The base class is built before records_, so the message is read from the records before they are
// moved away. One record gives two lines: what failed, then "  [42S02] no such table: x".
Error::Error(const std::string& what_failed, std::vector<Diagnostic> records)
    : std::runtime_error([&] {
        std::string m = what_failed;
        for (const auto& r : records) m += "\n  [" + r.sqlstate + "] " + r.message;
        return m;
      }()),
      records_(std::move(records)) {}

std::string DatabaseTimedOutText(std::chrono::seconds limit) {
  return "The database did not answer for " + std::to_string(limit.count()) + " s";
}

void Error::MarkTimedOut(std::chrono::seconds limit) {
  if (timed_out_) return;
  timed_out_ = connection_dead_ = true;
  // Placed first, so that sqlstate() answers HYT00 whatever the driver reported. The text of
  // what() was fixed at construction and does not change.
  records_.insert(records_.begin(), Diagnostic{"HYT00", 0, DatabaseTimedOutText(limit)});
}

std::string Error::sqlstate() const {
  return records_.empty() ? "" : records_.front().sqlstate;
}

std::string Error::driver_message() const {
  std::string m;
  for (const auto& r : records_) {
    if (!m.empty()) m += "; ";
    m += "[" + r.sqlstate + "] " + r.message + " (native " + std::to_string(r.native) + ")";
  }
  return m.empty() ? what() : m;
}

bool IsConnectionLost(const Error& e) {
  if (e.connection_dead()) return true;
  for (const auto& r : e.records()) {
    // rfind from position 0 tests the prefix only: "08S01" matches, "42S08" does not.
    if (r.sqlstate.rfind("08", 0) == 0 || r.sqlstate == "HYT00" || r.sqlstate == "HYT01")
      return true;
    if (r.native == 2006 || r.native == 2013) return true;
  }
  return false;
}

std::vector<Diagnostic> Diagnostics(SQLSMALLINT handle_type, SQLHANDLE handle) {
  std::vector<Diagnostic> out;
  if (handle == SQL_NULL_HANDLE) return out;
  // Diagnostic records are numbered from 1, and the first call that does not succeed ends the
  // list.
  for (SQLSMALLINT i = 1;; ++i) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLWCHAR message[2048] = {};
    SQLSMALLINT length = 0;
    const SQLRETURN rc = SQLGetDiagRecW(handle_type, handle, i, state, &native, message,
                                        static_cast<SQLSMALLINT>(std::size(message)), &length);
    if (!SQL_SUCCEEDED(rc)) break;
    std::size_t n = static_cast<std::size_t>(length);
    // A message cut to the buffer still reports its full length: 3000 characters reported are read
    // as 2047.
    if (n >= std::size(message)) n = std::size(message) - 1;
    out.push_back({FromWide(state, 5), static_cast<long>(native), FromWide(message, n)});
  }
  return out;
}

SQLRETURN check(SQLRETURN rc, SQLSMALLINT handle_type, SQLHANDLE handle, std::string_view what) {
  // The end of the rows is no failure: fetch loops stop on SQL_NO_DATA.
  if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) return rc;
  // Read at once, since a further call on the same handle would discard its records.
  auto records = Diagnostics(handle_type, handle);
  if (rc == SQL_INVALID_HANDLE) records.push_back({"HY000", 0, "invalid handle"});
  throw Error(std::string(what), std::move(records));
}

Handle::Handle(SQLSMALLINT type, SQLHANDLE input, std::string_view what) : type_(type) {
  const SQLRETURN rc = SQLAllocHandle(type, input, &h_);
  if (!SQL_SUCCEEDED(rc)) {
    h_ = SQL_NULL_HANDLE;
    // A handle that was not made has no records of its own, so they are read from its parent: the
    // environment for a connection, the connection for a statement. An environment has no parent,
    // and its Error carries none.
    const SQLSMALLINT parent_type = type == SQL_HANDLE_ENV   ? 0
                                    : type == SQL_HANDLE_DBC ? SQL_HANDLE_ENV
                                                             : SQL_HANDLE_DBC;
    auto records = parent_type != 0 ? Diagnostics(parent_type, input) : std::vector<Diagnostic>{};
    throw Error(std::string(what), std::move(records));
  }
}

Handle::~Handle() {
  reset();
}

Handle::Handle(Handle&& other) noexcept
    : type_(other.type_), h_(std::exchange(other.h_, SQLHANDLE{SQL_NULL_HANDLE})) {}

Handle& Handle::operator=(Handle&& other) noexcept {
  if (this != &other) {
    // The handle held so far is freed while type_ still describes it; only then is the other's
    // type taken over.
    reset();
    type_ = other.type_;
    h_ = std::exchange(other.h_, SQLHANDLE{SQL_NULL_HANDLE});
  }
  return *this;
}

void Handle::reset() noexcept {
  if (h_ != SQL_NULL_HANDLE) {
    SQLFreeHandle(type_, h_);
    h_ = SQL_NULL_HANDLE;
  }
}

std::string FromWide(const SQLWCHAR* text, std::size_t length) {
  std::string out;
  AppendFromWide(out, text, length);
  return out;
}

void AppendFromWide(std::string& out, const SQLWCHAR* text, std::size_t length) {
  // ASCII, the common case, one character for one.
  std::size_t ascii = 0;
  while (ascii < length && text[ascii] < 0x80) ++ascii;
  const std::size_t start = out.size();
  out.resize(start + ascii);
  for (std::size_t i = 0; i < ascii; ++i) out[start + i] = static_cast<char>(text[i]);
  if (ascii == length) return;
  // A unit takes at most 3 bytes in UTF-8, and a surrogate pair 4 for its two units, so this room
  // suffices.
  out.reserve(out.size() + (length - ascii) * 3);
  const auto unit = [text](std::size_t k) { return text[k]; };
  for (std::size_t i = ascii; i < length;) AppendUtf8(out, NextUtf16(unit, length, i));
}

std::basic_string<SQLWCHAR> ToWide(std::string_view s) {
  std::basic_string<SQLWCHAR> out;
  // UTF-8 never has fewer bytes than UTF-16 has units: 2 bytes make one unit, 4 bytes a pair.
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) AppendUtf16(out, NextCharacter(s, i));
  return out;
}

}  // namespace tally::db
