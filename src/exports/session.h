#pragma once

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "dates/mydate.h"
#include "dates/year_window.h"
#include "source_db/database.h"

namespace tally {

// How a day-book run reads the rows that belong to each voucher (its party,
// lines, sundries): a few queries for all the vouchers of a kind, or a few
// for each voucher (the reference of the other), or whichever of the two is
// the quicker on the engine: for each voucher from SQLite (whose driver steps
// through one result at a time and holds the others whole, so the queries
// for many run by windows of keys, slower than its queries per voucher;
// bench/run.sh), for all at once from a server.
enum class RecordReading { kQuicker, kAllRecords, kEachRecord };

// The values that a user may set; each has a default.
struct Settings {
  std::string connect_text = "DSN=Office";
  std::filesystem::path out_dir = ".";
  TwoDigitYearWindow year_window;
  RecordReading record_reading = RecordReading::kQuicker;
  // How many records' rows a query for many records reads at a time (see
  // ReadAhead); not offered to the user.
  std::size_t records_per_window = 2000;
  // The address in the export window's caption.
  std::string support_email = "support@dorv.example";
  // How long the database may take to answer one request, the connecting
  // included, before the run ends with "The database did not answer".
  std::chrono::seconds db_timeout{120};
};

// Why the source database cannot be opened, for a person: the same on the
// command line and in the window.
struct OpenFailure {
  std::string tried;   // the connection text, its password shown as ***
  std::string driver;  // what the driver said (db::Error::driver_message)
  std::string advice;  // what to do: "Define the data source "Office" in ..."
};

// The database could not be opened; what() is what the driver said.
class DatabaseOpenError : public std::runtime_error {
 public:
  explicit DatabaseOpenError(OpenFailure failure)
      : std::runtime_error(failure.driver), failure_(std::move(failure)) {}
  const OpenFailure& failure() const { return failure_; }

 private:
  OpenFailure failure_;
};

// What the export window holds for its whole life and its runs share: the
// connection, opened when the session starts and closed when it ends, and
// the one shared recordset that holds the driving query of the run in
// progress. One run at a time.
class ExportSession {
 public:
  // Opens the connection; throws DatabaseOpenError when it cannot.
  explicit ExportSession(Settings settings);

  const Settings& settings() const { return settings_; }
  db::Connection& connection() { return connection_; }
  db::Recordset& shared() { return shared_; }
  // The one date object of the window, with the connection's two-digit years.
  const mydate& dates() const { return dates_; }

 private:
  Settings settings_;
  db::Connection connection_;
  db::Recordset shared_;
  mydate dates_{settings_.year_window};
};

// The explanation of a failure to open the database.
OpenFailure ExplainOpenFailure(const std::string& connect_text, const db::Error& e);

}  // namespace tally
