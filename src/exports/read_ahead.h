#pragma once

// The reading of a voucher kind, run ahead of its writing on a thread of its
// own. Most of a day-book run's time is the driver's; while it reads the
// next records (each driving row, and the rows of each record query that
// belong to it), the run's thread builds and writes the lines of the
// records before. The rows cross as the driver gave them, in batches of a
// bounded size, so the memory held does not grow with the records.
//
// The record queries are read either for many records at once, or once for
// each record with its keys (the reference of the other). Read at once, each
// query is run once for the driving query's range, and its rows are taken in
// turn as the records come: a handful of queries whatever the number of
// records. A driver that holds whole the results of queries open together
// (the SQLite driver steps through one at a time, MariaDB's through none)
// would hold every row of the range: there
// each query is run for a window of consecutive records instead, by their
// keys, so that no more than a window's rows are held; the records whose key
// another record has too are then read each with its own keys, since the
// rows of a window could not be told apart by key. Read for each record,
// the rows a query found with keys met before (a bill's party) are given
// again from what was read, within the run's read transaction.
//
// A driver that steps through no result (MariaDB's) would hold the driving
// query's every row too: there it is run for spans of whole days, one after
// another (see ManyRecords::Days), and the records and their windows follow
// as from one query.
//
// The record's code reads as it would read the database itself: the
// driving row is shown in the loop's recordset, and each record query shows
// what was read for it, a failure to run it or a stop in its rows included.
// Only the reading thread calls the driver while it runs; the window's
// events and progress stay on the run's thread.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "exports/record_query.h"
#include "exports/session.h"
#include "source_db/database.h"

namespace tally {

// Where the driving query's text says which days a window of it reads: the
// reading puts a condition there, or nothing (see ManyRecords::days).
inline constexpr std::string_view kDaysMarker = " tally_days";

// How the record queries choose their records when they are read for many
// records at once: by the driving query's range, or by windows of the
// records' keys; and how the driving query is read in windows of days.
struct ManyRecords {
  std::string range;  // the driving query's condition: "bm.billdt>=#...# and ..."
  std::string key;    // the record key's column in the texts for many records
  // A query whose first column is every key that more than one record has
  // (in the whole table, whatever the range).
  std::string shared_keys;
  std::size_t per_window = 2000;  // records
  // A driver that holds the whole result of every query (MariaDB's) would
  // hold every driving row of the range: there the driving query is run for
  // spans of whole days instead, each of about per_window records (a day of
  // more is a span of its own), found by a count of the records of each day
  // in the same read transaction. Its text has kDaysMarker after its
  // condition, where a span's days are put ("and billdt>=#04/10/2026# and
  // billdt<#04/13/2026#"), in the range's own form; the spans follow each
  // other in the driving query's order, which begins with the date. Empty:
  // the driving query is run once.
  struct Days {
    std::string date;  // the driving query's date column: "billdt"
    // What the driving query reads, its condition included: "billingmaster
    // where billdt>=#04/01/2026# and billdt<=#04/30/2026#".
    std::string from;
  } days;
};

class ReadAhead {
 public:
  // queries: the record queries of each driving row. Their texts are what
  // the reading thread runs; what it finds is shown in them, on the run's
  // thread, by Next.
  ReadAhead(db::Connection& c, std::vector<RecordQuery*> queries, RecordReading reading,
            ManyRecords many);
  // Stops the reading and waits for it. Never throws.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  struct Opened {
    bool ran = false;
    std::string message;  // the driver's words when it could not be run
    std::int64_t row_count = 0;
  };
  // Starts reading the driving query and waits until it has run. A lost
  // connection is thrown (db::Error). With total, its number of rows is
  // known already (from a count query of the caller's, in the same read
  // transaction) and is not counted again.
  Opened Start(std::string sql, std::optional<std::int64_t> total = std::nullopt);
  // Shows the next record: its driving row in rs, and in each record query
  // what was read for it. False after the last record; then stopped()
  // tells whether a failed move ended the reading early, and stop_message()
  // the driver's words. A lost connection, met after the records read
  // before it, is thrown.
  bool Next(db::Recordset& rs);
  bool stopped() const { return shown_.stopped; }
  const std::string& stop_message() const { return shown_.stop_message; }
  // After the last record: why the rows of a query for all records may not
  // have gone to their records (two records with one key; rows that no
  // record took), or empty.
  const std::string& mismatch() const { return shown_.mismatch; }

 private:
  struct Batch;
  struct Reader;  // the reading thread's own: the statements it runs
  void Read(const std::string& sql);
  // Whether the driving query ran.
  bool Open(Reader& r, const std::string& sql);
  // Splits the driving query's range into spans of days (see
  // ManyRecords::Days) and gives the number of their records; none when the
  // range is one span, or its days cannot be told.
  std::int64_t SpanDays(Reader& r);
  // Whether it read the driving query to its end.
  bool ReadRecords(Reader& r, std::unique_ptr<Batch>& batch);
  // Reads the next records of the driving query, up to a window; false when
  // a failed move ended the reading there.
  bool ReadWindow(Reader& r, bool& ended);
  // Puts the window's record i in the batch, its driving row and what each
  // record query found for it.
  void AddRecord(Reader& r, Batch& batch, std::size_t i);
  std::unique_ptr<Batch> FreeBatch();  // null when told to stop
  void Publish(std::unique_ptr<Batch> batch);
  void ShowNothing(db::Recordset& rs);

  // Set at construction, then only read.
  db::Connection& c_;  // used by the reading thread alone while it runs
  const std::vector<RecordQuery*> queries_;
  const RecordReading reading_;
  const ManyRecords many_;
  // Whether the queries for many records are run for windows of keys, or
  // once for the range; whether the driving query is run for spans of days;
  // the records read at a time.
  const bool by_keys_;
  const bool by_days_;
  const std::size_t window_records_;
  std::thread reader_;
  // The driving query's number of rows, when Start was told it; set before
  // the reading thread starts.
  std::optional<std::int64_t> known_total_;

  // Between the two threads, under its mutex: the opening; the batches read
  // and not yet shown, and those shown and free to fill again; the end of
  // the reading and why it ended; the order to stop.
  struct Exchange {
    std::mutex mutex;
    std::condition_variable changed;
    bool opened_ready = false;
    Opened opened;
    std::exception_ptr open_error;
    std::deque<std::unique_ptr<Batch>> ready;
    std::vector<std::unique_ptr<Batch>> free;
    std::size_t batches = 0;  // made so far
    bool finished = false;
    bool finish_stopped = false;
    std::string finish_message;
    std::string mismatch;
    std::exception_ptr finish_error;
    bool stop = false;
  } exchange_;

  // The run's thread's own, on a cache line of its own: the batch being
  // shown, and how the reading ended once it has.
  struct Shown {
    std::unique_ptr<Batch> batch;
    std::size_t next_record = 0;
    bool stopped = false;
    std::string stop_message;
    std::string mismatch;
  };
  alignas(64) Shown shown_;
};

}  // namespace tally
