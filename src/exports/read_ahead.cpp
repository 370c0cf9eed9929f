#include "exports/read_ahead.h"

#include <optional>
#include <stdexcept>
#include <utility>

#include "exports/steps.h"

namespace tally {
namespace {

// A batch is handed over when it holds this many records or this many
// characters; this many batches at most are read ahead, so the reading
// holds at most a few MiB whatever the number of records.
constexpr std::size_t kBatchRecords = 64;
constexpr std::size_t kBatchCharacters = std::size_t{1} << 17;
constexpr std::size_t kBatchesAhead = 4;

}  // namespace

// The rows of some records, as read: for each record, its driving row (one
// row of cells) and what each record query found for it.
struct ReadAhead::Batch {
  db::RawRows rows;
  std::shared_ptr<const db::Columns> driving;
  std::vector<std::shared_ptr<const db::Columns>> columns;  // of each record query
  std::vector<std::size_t> records;                         // the first cell of each driving row
  std::vector<FoundRows> found;                             // each record's, query after query

  void Clear(std::size_t lookups) {
    rows.Clear();
    driving.reset();
    columns.assign(lookups, nullptr);
    records.clear();
    found.clear();
  }
};

// The driving query on the reading thread.
struct ReadAhead::Driving {
  db::Recordset rs;
  // Where each record query's keys are in a driving row; none for a column
  // the row does not have (a Null key, which finds nothing).
  std::vector<std::vector<std::optional<std::size_t>>> keys;
  std::vector<db::Value> key_values;  // kept for their room
};

ReadAhead::ReadAhead(db::Connection& c, std::vector<RecordQuery*> lookups)
    : c_(c), lookups_(std::move(lookups)) {
  for (RecordQuery* q : lookups_) q->ShowFound(nullptr, nullptr, nullptr);
}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  if (reader_.joinable()) reader_.join();
  for (RecordQuery* q : lookups_) q->ShowFound(nullptr, nullptr, nullptr);
}

ReadAhead::Opened ReadAhead::Start(std::string sql) {
  if (reader_.joinable()) throw std::logic_error("a read-ahead reads one query");
  reader_ = std::thread([this, sql = std::move(sql)] { Read(sql); });
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return opened_ready_; });
  if (open_error_) std::rethrow_exception(open_error_);
  return opened_;
}

bool ReadAhead::Next(db::Recordset& rs) {
  for (;;) {
    if (shown_ && next_record_ < shown_->records.size()) {
      const Batch& b = *shown_;
      const std::size_t i = next_record_++;
      rs.Show(b.driving, b.rows, b.records[i], 1);
      for (std::size_t j = 0; j < lookups_.size(); ++j)
        lookups_[j]->ShowFound(&b.found[i * lookups_.size() + j], b.columns[j], &b.rows);
      return true;
    }
    ShowNothing(rs);
    std::unique_lock lock(mutex_);
    if (shown_) {
      free_.push_back(std::move(shown_));
      changed_.notify_all();
    }
    changed_.wait(lock, [&] { return !ready_.empty() || finished_; });
    if (ready_.empty()) {
      stopped_ = finish_stopped_;
      stop_message_ = finish_message_;
      if (finish_error_) std::rethrow_exception(finish_error_);
      return false;
    }
    shown_ = std::move(ready_.front());
    ready_.pop_front();
    next_record_ = 0;
  }
}

void ReadAhead::ShowNothing(db::Recordset& rs) {
  rs.Close();
  for (RecordQuery* q : lookups_) q->ShowFound(nullptr, nullptr, nullptr);
}

// ---- The reading thread ----

void ReadAhead::Read(const std::string& sql) {
  std::unique_ptr<Batch> batch;
  bool opened = false;
  std::exception_ptr error;
  {
    // Its statement is freed before the end is told: the run's thread may
    // then use the connection again.
    Driving d;
    try {
      Open(d, sql);
      opened = true;
      if (opened_.ran) ReadRecords(d, batch);
    } catch (...) {
      error = std::current_exception();
    }
  }
  // What was read is shown before the failure that ended the reading.
  std::lock_guard lock(mutex_);
  if (!opened) {
    open_error_ = error;
    opened_ready_ = true;
  } else {
    if (batch && !batch->records.empty()) ready_.push_back(std::move(batch));
    finish_error_ = error;
    finished_ = true;
  }
  changed_.notify_all();
}

void ReadAhead::Open(Driving& d, const std::string& sql) {
  Opened o;
  try {
    // A query whose first row cannot be read could not be run, as in Open.
    d.rs.OpenToCapture(c_, sql);
    o.row_count = d.rs.RowCount();
    o.ran = true;
  } catch (const db::Error& e) {
    if (IsConnectionLost(e)) throw;
    o.message = e.driver_message();
  }
  if (o.ran) {
    for (const RecordQuery* q : lookups_) {
      auto& at = d.keys.emplace_back();
      for (const auto& k : q->key_columns_) at.push_back(db::FindColumn(*d.rs.columns(), k));
    }
  }
  std::lock_guard lock(mutex_);
  opened_ = std::move(o);
  opened_ready_ = true;
  changed_.notify_all();
}

void ReadAhead::ReadRecords(Driving& d, std::unique_ptr<Batch>& batch) {
  batch = FreeBatch();
  while (batch) {
    const std::size_t row_cell = batch->rows.cell_count();
    bool got = false;
    try {
      got = d.rs.CaptureRow(batch->rows);
    } catch (const db::Error& e) {
      if (IsConnectionLost(e)) throw;
      std::lock_guard lock(mutex_);
      finish_stopped_ = true;  // a failed move ends the reading
      finish_message_ = e.driver_message();
    }
    if (!got) return;
    if (!batch->driving) batch->driving = d.rs.columns();
    batch->records.push_back(row_cell);
    try {
      for (std::size_t j = 0; j < lookups_.size(); ++j) Find(*batch, j, d, row_cell);
    } catch (...) {
      // The record is not whole: the records before it are shown, then the failure.
      batch->records.pop_back();
      batch->found.resize(batch->records.size() * lookups_.size());
      throw;
    }
    if (batch->records.size() >= kBatchRecords || batch->rows.text_size() >= kBatchCharacters) {
      Publish(std::move(batch));
      batch = FreeBatch();
    }
  }
}

// What a record query finds for the record whose driving row begins at
// row_cell: a failure to run it or to read its first row is a query that
// could not be run; a later one stops its rows there.
void ReadAhead::Find(Batch& batch, std::size_t j, Driving& d, std::size_t row_cell) {
  RecordQuery& q = *lookups_[j];
  FoundRows& f = batch.found.emplace_back();
  if (!q.prepared_) return;  // Run reports that itself
  std::vector<db::Value>& keys = d.key_values;
  keys.resize(d.keys[j].size());
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (const auto at = d.keys[j][k])
      batch.rows.DecodeInto(keys[k], row_cell + *at, (*batch.driving)[*at].kind);
    else
      keys[k] = db::Value();
  }
  try {
    if (q.rs_.ExecuteToCapture(keys)) {
      if (batch.columns[j] != q.rs_.columns()) batch.columns[j] = q.rs_.columns();
      f.first_cell = batch.rows.cell_count();
      try {
        while (q.rs_.CaptureRow(batch.rows)) ++f.rows;
      } catch (const db::Error& e) {
        if (IsConnectionLost(e) || f.rows == 0) throw;
        f.stopped = true;
        f.message = e.driver_message();
      }
    }
  } catch (const db::Error& e) {
    if (IsConnectionLost(e)) throw;
    f = FoundRows{};
    f.not_run = true;
    f.message = e.driver_message();
  }
  q.rs_.Close();
}

std::unique_ptr<ReadAhead::Batch> ReadAhead::FreeBatch() {
  std::unique_ptr<Batch> batch;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stop_ || !free_.empty() || batches_ < kBatchesAhead; });
    if (stop_) return nullptr;
    if (!free_.empty()) {
      batch = std::move(free_.back());
      free_.pop_back();
    } else {
      ++batches_;
    }
  }
  if (!batch) batch = std::make_unique<Batch>();
  batch->Clear(lookups_.size());
  return batch;
}

void ReadAhead::Publish(std::unique_ptr<Batch> batch) {
  std::lock_guard lock(mutex_);
  ready_.push_back(std::move(batch));
  changed_.notify_all();
}

}  // namespace tally
