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

  void Clear(std::size_t queries) {
    rows.Clear();
    driving.reset();
    columns.assign(queries, nullptr);
    records.clear();
    found.clear();
  }
};

// What the reading thread holds while it reads: the driving query, and for
// each record query its statement and how it stands.
struct ReadAhead::Reader {
  struct Query {
    const RecordQueryText* text = nullptr;
    const std::string* name = nullptr;  // as the problems call it
    db::Recordset rs;
    bool ready = false;   // prepared (each record) or running (all records)
    std::string message;  // why it is not, or why its rows stopped (all records)
    // Each record: where its keys are in a driving row; none for a column
    // the row does not have (a Null key, which finds nothing).
    std::vector<std::optional<std::size_t>> keys;
    // All records: where the record's key is in a driving row, and the next
    // row of the query, read and not yet taken by a record.
    std::optional<std::size_t> record_key;
    db::RawRows held;
    bool holding = false;
    bool ended = false;
    db::Value held_key;
    db::Value last_key;  // the record before's
  };

  // What a record query, prepared or running, finds for the record whose
  // driving row begins at row_cell: a failure to run it or to read its
  // first row is a query that could not be run; a later one stops its rows
  // there.
  void FindEach(Batch& batch, std::size_t j, std::size_t row_cell, FoundRows& f);
  void FindAll(Batch& batch, std::size_t j, std::size_t row_cell, FoundRows& f);
  // Reads the next row of a query for all records into held.
  void Hold(Query& q);

  db::Recordset driving;
  std::vector<Query> queries;
  std::string mismatch;  // the first, for the end of the reading
  std::vector<db::Value> key_values;  // kept for their room
  db::Value record_key;
};

ReadAhead::ReadAhead(db::Connection& c, std::vector<RecordQuery*> queries, RecordReading reading)
    : c_(c), queries_(std::move(queries)), reading_(reading) {
  for (RecordQuery* q : queries_) q->Show(nullptr, nullptr, nullptr);
}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard lock(exchange_.mutex);
    exchange_.stop = true;
  }
  exchange_.changed.notify_all();
  if (reader_.joinable()) reader_.join();
  for (RecordQuery* q : queries_) q->Show(nullptr, nullptr, nullptr);
}

ReadAhead::Opened ReadAhead::Start(std::string sql) {
  if (reader_.joinable()) throw std::logic_error("a read-ahead reads one query");
  reader_ = std::thread([this, sql = std::move(sql)] { Read(sql); });
  std::unique_lock lock(exchange_.mutex);
  exchange_.changed.wait(lock, [&] { return exchange_.opened_ready; });
  if (exchange_.open_error) std::rethrow_exception(exchange_.open_error);
  return exchange_.opened;
}

bool ReadAhead::Next(db::Recordset& rs) {
  Shown& s = shown_;
  for (;;) {
    if (s.batch && s.next_record < s.batch->records.size()) {
      const Batch& b = *s.batch;
      const std::size_t i = s.next_record++;
      rs.Show(b.driving, b.rows, b.records[i], 1);
      for (std::size_t j = 0; j < queries_.size(); ++j)
        queries_[j]->Show(&b.found[i * queries_.size() + j], b.columns[j], &b.rows);
      return true;
    }
    ShowNothing(rs);
    std::unique_lock lock(exchange_.mutex);
    if (s.batch) {
      exchange_.free.push_back(std::move(s.batch));
      exchange_.changed.notify_all();
    }
    exchange_.changed.wait(lock, [&] { return !exchange_.ready.empty() || exchange_.finished; });
    if (exchange_.ready.empty()) {
      s.stopped = exchange_.finish_stopped;
      s.stop_message = exchange_.finish_message;
      s.mismatch = exchange_.mismatch;
      if (exchange_.finish_error) std::rethrow_exception(exchange_.finish_error);
      return false;
    }
    s.batch = std::move(exchange_.ready.front());
    exchange_.ready.pop_front();
    s.next_record = 0;
  }
}

void ReadAhead::ShowNothing(db::Recordset& rs) {
  rs.Close();
  for (RecordQuery* q : queries_) q->Show(nullptr, nullptr, nullptr);
}

// ---- The reading thread ----

void ReadAhead::Read(const std::string& sql) {
  std::unique_ptr<Batch> batch;
  bool opened = false;
  std::exception_ptr error;
  std::string mismatch;
  {
    // Its statements are freed before the end is told: the run's thread may
    // then use the connection again.
    Reader r;
    try {
      const bool ran = Open(r, sql);
      opened = true;
      if (ran && ReadRecords(r, batch)) {
        for (std::size_t j = 0; j < r.queries.size() && r.mismatch.empty(); ++j)
          if (r.queries[j].holding)
            r.mismatch = *r.queries[j].name +
                         " gave rows that no record took (not in the records' order); they "
                         "were not written";
      }
      mismatch = r.mismatch;
    } catch (...) {
      error = std::current_exception();
    }
  }
  // What was read is shown before the failure that ended the reading.
  std::lock_guard lock(exchange_.mutex);
  if (!opened) {
    exchange_.open_error = error;
    exchange_.opened_ready = true;
  } else {
    if (batch && !batch->records.empty()) exchange_.ready.push_back(std::move(batch));
    exchange_.finish_error = error;
    exchange_.mismatch = mismatch;
    exchange_.finished = true;
  }
  exchange_.changed.notify_all();
}

bool ReadAhead::Open(Reader& r, const std::string& sql) {
  Opened o;
  try {
    // A query whose first row cannot be read could not be run, as in Open.
    r.driving.OpenToCapture(c_, sql);
    o.row_count = r.driving.RowCount();
    o.ran = true;
  } catch (const db::Error& e) {
    if (IsConnectionLost(e)) throw;
    o.message = e.driver_message();
  }
  if (o.ran) {
    const db::Columns& columns = *r.driving.columns();
    r.queries.resize(queries_.size());
    for (std::size_t j = 0; j < queries_.size(); ++j) {
      Reader::Query& q = r.queries[j];
      q.text = &queries_[j]->text();
      q.name = &queries_[j]->name();
      try {
        if (reading_ == RecordReading::kEachRecord) {
          for (const auto& k : q.text->keys) q.keys.push_back(db::FindColumn(columns, k));
          q.rs.Prepare(c_, q.text->each);
        } else {
          q.record_key = db::FindColumn(columns, q.text->record_key);
          q.rs.OpenToStream(c_, q.text->all);
          r.Hold(q);
        }
        q.ready = true;
      } catch (const db::Error& e) {
        if (IsConnectionLost(e)) throw;
        q.message = e.driver_message();
        q.rs.Close();
      }
    }
  }
  const bool ran = o.ran;
  std::lock_guard lock(exchange_.mutex);
  exchange_.opened = std::move(o);
  exchange_.opened_ready = true;
  exchange_.changed.notify_all();
  return ran;
}

bool ReadAhead::ReadRecords(Reader& r, std::unique_ptr<Batch>& batch) {
  batch = FreeBatch();
  while (batch) {
    const std::size_t row_cell = batch->rows.cell_count();
    bool got = false;
    try {
      got = r.driving.CaptureRow(batch->rows);
    } catch (const db::Error& e) {
      if (IsConnectionLost(e)) throw;
      std::lock_guard lock(exchange_.mutex);
      exchange_.finish_stopped = true;  // a failed move ends the reading
      exchange_.finish_message = e.driver_message();
      return false;
    }
    if (!got) return true;
    if (!batch->driving) batch->driving = r.driving.columns();
    batch->records.push_back(row_cell);
    try {
      for (std::size_t j = 0; j < r.queries.size(); ++j) {
        FoundRows& f = batch->found.emplace_back();
        if (!r.queries[j].ready) {
          f.not_run = true;
          f.message = r.queries[j].message;
        } else if (reading_ == RecordReading::kEachRecord) {
          r.FindEach(*batch, j, row_cell, f);
        } else {
          r.FindAll(*batch, j, row_cell, f);
        }
      }
    } catch (...) {
      // The record is not whole: the records before it are shown, then the failure.
      batch->records.pop_back();
      batch->found.resize(batch->records.size() * r.queries.size());
      throw;
    }
    if (batch->records.size() >= kBatchRecords || batch->rows.text_size() >= kBatchCharacters) {
      Publish(std::move(batch));
      batch = FreeBatch();
    }
  }
  return false;  // told to stop
}

void ReadAhead::Reader::FindEach(Batch& batch, std::size_t j, std::size_t row_cell,
                                 FoundRows& f) {
  Query& q = queries[j];
  key_values.resize(q.keys.size());
  for (std::size_t k = 0; k < key_values.size(); ++k) {
    if (const auto at = q.keys[k])
      batch.rows.DecodeInto(key_values[k], row_cell + *at, (*batch.driving)[*at].kind);
    else
      key_values[k] = db::Value();
  }
  try {
    if (q.rs.ExecuteToCapture(key_values)) {
      if (batch.columns[j] != q.rs.columns()) batch.columns[j] = q.rs.columns();
      f.first_cell = batch.rows.cell_count();
      try {
        while (q.rs.CaptureRow(batch.rows)) ++f.rows;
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
  q.rs.Close();
}

void ReadAhead::Reader::FindAll(Batch& batch, std::size_t j, std::size_t row_cell,
                                 FoundRows& f) {
  Query& q = queries[j];
  if (batch.columns[j] != q.rs.columns()) batch.columns[j] = q.rs.columns();
  f.first_cell = batch.rows.cell_count();
  if (!q.record_key) return;  // a record without a key has no rows
  batch.rows.DecodeInto(record_key, row_cell + *q.record_key, (*batch.driving)[*q.record_key].kind);
  if (record_key.IsNull()) return;
  // A key met twice in a row: the first of its records would take the rows
  // of both.
  if (record_key == q.last_key && mismatch.empty())
    mismatch = "two records in a row have the " + q.text->record_key + " " + record_key.Joined() +
               ", so the rows of " + *q.name + " cannot be told apart";
  q.last_key = record_key;
  const std::size_t width = q.rs.columns()->size();
  try {
    while (q.holding && q.held_key == record_key) {
      batch.rows.AppendCells(q.held, 0, width);
      ++f.rows;
      Hold(q);
    }
  } catch (const db::Error& e) {
    // The query's rows stop here, for this record and those after it.
    if (IsConnectionLost(e)) throw;
    q.ready = false;
    q.holding = false;  // a failed move holds no row: none is left over
    q.message = e.driver_message();
    q.rs.Close();
    if (f.rows == 0) {
      f.not_run = true;
    } else {
      f.stopped = true;
    }
    f.message = q.message;
  }
}

void ReadAhead::Reader::Hold(Query& q) {
  q.held.Clear();
  q.holding = !q.ended && q.rs.CaptureRow(q.held);
  if (!q.holding) {
    q.ended = true;
    return;
  }
  q.held.DecodeInto(q.held_key, 0, (*q.rs.columns())[0].kind);
}

std::unique_ptr<ReadAhead::Batch> ReadAhead::FreeBatch() {
  std::unique_ptr<Batch> batch;
  {
    std::unique_lock lock(exchange_.mutex);
    exchange_.changed.wait(lock, [&] {
      return exchange_.stop || !exchange_.free.empty() || exchange_.batches < kBatchesAhead;
    });
    if (exchange_.stop) return nullptr;
    if (!exchange_.free.empty()) {
      batch = std::move(exchange_.free.back());
      exchange_.free.pop_back();
    } else {
      ++exchange_.batches;
    }
  }
  if (!batch) batch = std::make_unique<Batch>();
  batch->Clear(queries_.size());
  return batch;
}

void ReadAhead::Publish(std::unique_ptr<Batch> batch) {
  std::lock_guard lock(exchange_.mutex);
  exchange_.ready.push_back(std::move(batch));
  exchange_.changed.notify_all();
}

}  // namespace tally
