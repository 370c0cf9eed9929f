#pragma once

// The reading of a voucher kind, run ahead of its writing on a thread of its
// own. Most of a day-book run's time is the driver's; while it reads the
// next records (each driving row, and the rows that its keys find in the
// record queries), the run's thread builds and writes the lines of the
// records before. The rows cross as the driver gave them, in batches of a
// bounded size, so the memory held does not grow with the records.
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
#include <string>
#include <thread>
#include <vector>

#include "exports/record_query.h"
#include "source_db/database.h"

namespace tally {

class ReadAhead {
 public:
  // lookups: the record queries run for each driving row, with the keys
  // from their key columns.
  ReadAhead(db::Connection& c, std::vector<RecordQuery*> lookups);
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
  // connection is thrown (db::Error).
  Opened Start(std::string sql);
  // Shows the next record: its driving row in rs, and in each record query
  // what was read for it. False after the last record; then stopped()
  // tells whether a failed move ended the reading early, and stop_message()
  // the driver's words. A lost connection, met after the records read
  // before it, is thrown.
  bool Next(db::Recordset& rs);
  bool stopped() const { return stopped_; }
  const std::string& stop_message() const { return stop_message_; }

 private:
  struct Batch;
  struct Driving;
  void Read(const std::string& sql);
  void Open(Driving& d, const std::string& sql);
  void ReadRecords(Driving& d, std::unique_ptr<Batch>& batch);
  void Find(Batch& batch, std::size_t lookup, Driving& d, std::size_t row_cell);
  std::unique_ptr<Batch> FreeBatch();  // null when told to stop
  void Publish(std::unique_ptr<Batch> batch);
  void ShowNothing(db::Recordset& rs);

  db::Connection& c_;
  std::vector<RecordQuery*> lookups_;

  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Under mutex_: the opening; the batches read and not yet shown, and
  // those shown and free to fill again; the end of the reading and why it
  // ended; the order to stop.
  bool opened_ready_ = false;
  Opened opened_;
  std::exception_ptr open_error_;
  std::deque<std::unique_ptr<Batch>> ready_;
  std::vector<std::unique_ptr<Batch>> free_;
  std::size_t batches_ = 0;  // made so far
  bool finished_ = false;
  bool finish_stopped_ = false;
  std::string finish_message_;
  std::exception_ptr finish_error_;
  bool stop_ = false;

  // The run's thread: the batch being shown (on a cache line of its own).
  alignas(64) std::unique_ptr<Batch> shown_;
  std::size_t next_record_ = 0;
  bool stopped_ = false;
  std::string stop_message_;
};

}  // namespace tally
