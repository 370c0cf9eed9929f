#include "exports/read_ahead.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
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
// A record query keeps the rows of the keys it met, up to this many keys or
// characters (then it starts again), as long as at least a quarter of its
// lookups, after the first this many, find keys met before.
constexpr std::size_t kRecentKeys = 16384;
constexpr std::size_t kRecentCharacters = std::size_t{1} << 21;
constexpr std::size_t kRecentTrial = 2048;

}  // namespace

// The rows of some records, as read: for each record, its driving row (one
// row of cells) and what each record query found for it.
struct ReadAhead::Batch {
  db::RawRows rows;
  std::shared_ptr<const db::Columns> driving;
  // Of each record query: as run for many records, and with a record's keys.
  std::vector<std::shared_ptr<const db::Columns>> columns, each_columns;
  std::vector<std::size_t> records;                         // the first cell of each driving row
  std::vector<FoundRows> found;                             // each record's, query after query

  void Clear(std::size_t queries) {
    rows.Clear();
    driving.reset();
    columns.assign(queries, nullptr);
    each_columns.assign(queries, nullptr);
    records.clear();
    found.clear();
  }
};

// What the reading thread holds while it reads: the driving query, the
// window of its records being read, and for each record query its
// statements and how it stands.
struct ReadAhead::Reader {
  struct Query {
    const RecordQueryText* text = nullptr;
    const std::string* name = nullptr;  // as the problems call it
    // Run with a record's keys: every record's when reading each, the
    // records of a shared key's when reading at once.
    db::RowReader each;
    // Where the keys of each are in a driving row; none for a column the
    // row does not have (a Null key, which finds nothing).
    std::vector<std::optional<std::size_t>> keys;
    bool ready = false;   // each prepared
    std::string message;  // why it is not
    // Reading at once: the query run for a window's records, where the
    // record's key is in a driving row, and how the window's run stands:
    // could it be run (or why not, or why its rows stopped), and the next
    // row, read and not yet taken by a record.
    db::RowReader window;
    bool window_ready = false;   // prepared
    bool window_failed = false;  // for the window being read
    std::string window_message;  // why it is not, or failed
    std::optional<std::size_t> record_key;
    bool started = false;  // for the range: run once
    bool running = false;
    db::RawRows held;
    bool holding = false;
    db::Value held_key;
    db::Value last_key;  // the record before's
    // Reading at once: whether every record is read with its own keys (the
    // query has no text for many records, or its text could not be
    // prepared), and the keys of the records that are (each_keys).
    bool each_always = false;
    std::unordered_set<std::string> each_keys;
    // The rows the query found with the keys of the records before, while
    // they are few and found again: in one read transaction the same keys
    // find the same rows, and a bill's party is looked up again for every
    // bill of that party.
    struct Recent {
      db::RawRows rows;
      std::unordered_map<std::string, std::pair<std::size_t, std::size_t>> found;  // cell, rows
      std::size_t lookups = 0, hits = 0;
      bool off = false;
    } recent;
    // The window's query failed: it holds no row and is read no further.
    void WindowFailed(const db::Error& e) {
      running = holding = false;
      window_failed = true;
      window_message = e.driver_message();
      window.Close();
    }
    bool ReadsEach(const db::Value& key) const {
      return each_always || (!key.IsNull() && each_keys.count(key.Joined()) > 0);
    }
  };

  // What a record query finds for the record whose driving row begins at
  // row_cell: with its keys, or among the window's rows. A failure to run
  // it or to read its first row is a query that could not be run; a later
  // one stops its rows there.
  void FindEach(Batch& batch, std::size_t j, std::size_t row_cell, FoundRows& f);
  void FindInWindow(Batch& batch, std::size_t j, std::size_t row_cell, FoundRows& f);
  // Runs each record query for the window's records whose keys no other
  // record has, with this many markers for their keys; with none, once for
  // the range, at the first window. After the window's records (after the
  // last, for the range), what a query gave beyond them is a mismatch.
  void StartWindow(std::size_t markers);
  void EndWindow();
  // Reads the next row of a window's query into held.
  void Hold(Query& q);
  // Passes over the held rows of the key, read for a record that is read
  // with its own keys.
  void SkipRowsOf(Query& q, const db::Value& key);
  bool Shared(const db::Value& key) const {
    return all_shared || shared.count(key.Joined()) > 0;
  }

  // Reads the next driving row onto the window; at the end of a span's
  // query, runs the next span's. A span's query that cannot be run stops the
  // rows there, as a failed move does.
  bool NextDriving(db::Connection& c);

  db::RowReader driving;
  std::shared_ptr<const db::Columns> driving_columns;  // the first span's
  // The driving query's text, and the condition of each span of its days
  // (none when it is run once), the next span to run.
  std::string driving_sql;
  std::vector<std::string> spans;
  std::size_t next_span = 0;
  std::vector<Query> queries;
  // The records of the window: their driving rows, one after another.
  db::RawRows window;
  std::vector<std::size_t> window_records;  // the first cell of each
  std::string stop_message;  // why the driving query's rows stopped
  std::unordered_set<std::string> shared;  // the keys of more than one record
  bool all_shared = false;  // when they could not be told
  bool by_keys = false;     // the queries for many records are run for windows of keys
  bool in_snapshot = false;  // the run sees one state of the database
  std::string mismatch;  // the first, for the end of the reading
  std::vector<db::Value> key_values;  // kept for their room
  std::string recent_key;  // the keys' text, to find them among the recent
  // Keeps what the keys of recent_key found, or stops keeping rows for a
  // query whose keys are seldom met again.
  void Remember(Query::Recent& recent, const Batch& batch, const FoundRows& f, std::size_t width);
  db::Value record_key;
};

ReadAhead::ReadAhead(db::Connection& c, std::vector<RecordQuery*> queries, RecordReading reading,
                     ManyRecords many)
    : c_(c),
      queries_(std::move(queries)),
      // SQLite answers a query by key in microseconds: each record's own
      // queries are the quicker there; a server's round trips make them the
      // slower.
      reading_(reading != RecordReading::kQuicker ? reading
               : c.engine() == db::Connection::Engine::kSqlite ? RecordReading::kEachRecord
                                                                : RecordReading::kAllRecords),
      many_(std::move(many)),
      by_keys_(reading_ == RecordReading::kAllRecords && c.holds_whole_results()),
      // The SQLite driver steps through the driving query, the first opened;
      // MariaDB's holds even that whole.
      by_days_(c.holds_first_result_whole() && !many_.days.date.empty()),
      window_records_(by_keys_ ? std::max<std::size_t>(many_.per_window, 1) : kBatchRecords) {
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

ReadAhead::Opened ReadAhead::Start(std::string sql, std::optional<std::int64_t> total) {
  if (reader_.joinable()) throw std::logic_error("a read-ahead reads one query");
  known_total_ = total;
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
      for (std::size_t j = 0; j < queries_.size(); ++j) {
        const FoundRows& f = b.found[i * queries_.size() + j];
        queries_[j]->Show(&f, f.by_own_keys ? b.each_columns[j] : b.columns[j], &b.rows);
      }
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
      if (ran) ReadRecords(r, batch);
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

namespace {

// The driving query's text with a span's condition, or none, for its marker.
std::string WithDays(const std::string& sql, std::string_view condition) {
  const std::size_t at = sql.find(kDaysMarker);
  if (at == std::string::npos) {
    if (condition.empty()) return sql;
    throw std::logic_error("a driving query read by days says not where");
  }
  return sql.substr(0, at) + std::string(condition) + sql.substr(at + kDaysMarker.size());
}

// A day as the range's own condition names it: "#04/10/2026#".
std::string DayLiteral(const db::Timestamp& d) {
  char text[64];  // room for any int, so that the compiler sees nothing cut off
  std::snprintf(text, sizeof text, "#%02d/%02d/%04d#", d.month, d.day, d.year);
  return text;
}

}  // namespace

std::int64_t ReadAhead::SpanDays(Reader& r) {
  // The day of a date, whatever its time; the spans' conditions take whole
  // days from midnight to midnight.
  const std::string day = "cast(" + many_.days.date + " as date)";
  std::vector<db::Timestamp> firsts;  // the first day of each span after the first
  std::int64_t total = 0, in_span = 0;
  std::optional<db::Timestamp> last;
  try {
    db::Recordset days;
    days.Open(c_,
              "select " + day + " as tally_day, count(*) as tally_records from " +
                  many_.days.from + " group by " + day + " order by " + day,
              false);
    for (; !days.AtEnd(); days.MoveNext()) {
      const auto d = days.Field("tally_day").Date();
      const auto n = days.Field("tally_records").Integer();
      // A day that is not one, or days out of their order: the query is
      // run once.
      if (!d || !n || *n < 0 || d->year < 1 || d->year > 9999 ||
          (last && std::tie(d->year, d->month, d->day) <=
                       std::tie(last->year, last->month, last->day)))
        return 0;
      if (in_span > 0 && static_cast<std::uint64_t>(in_span + *n) > many_.per_window) {
        firsts.push_back(*d);
        in_span = 0;
      }
      in_span += *n;
      total += *n;
      last = d;
    }
  } catch (const db::Error& e) {
    // The days cannot be counted: the driving query is run once, and says
    // for itself what is wrong.
    if (IsConnectionLost(e)) throw;
    return 0;
  }
  if (firsts.empty()) return 0;
  const std::string& date = many_.days.date;
  r.spans.push_back(" and " + date + "<" + DayLiteral(firsts.front()));
  for (std::size_t i = 1; i < firsts.size(); ++i)
    r.spans.push_back(" and " + date + ">=" + DayLiteral(firsts[i - 1]) + " and " + date + "<" +
                      DayLiteral(firsts[i]));
  r.spans.push_back(" and " + date + ">=" + DayLiteral(firsts.back()));
  return total;
}

bool ReadAhead::Reader::NextDriving(db::Connection& c) {
  while (!driving.Next(window)) {
    if (next_span >= spans.size()) return false;
    driving.Open(c, WithDays(driving_sql, spans[next_span++]), false);
  }
  return true;
}

bool ReadAhead::Open(Reader& r, const std::string& sql) {
  Opened o;
  try {
    const std::int64_t spanned = by_days_ ? SpanDays(r) : 0;
    r.driving_sql = sql;
    // A query whose first row cannot be read could not be run, as in Open.
    r.driving.Open(c_, WithDays(sql, r.spans.empty() ? "" : r.spans.front()),
                   r.spans.empty() && !known_total_);
    r.next_span = 1;
    r.driving_columns = r.driving.columns();
    o.row_count = !r.spans.empty() ? spanned : known_total_ ? *known_total_ : r.driving.RowCount();
    o.ran = true;
  } catch (const db::Error& e) {
    if (IsConnectionLost(e)) throw;
    o.message = e.driver_message();
  }
  if (o.ran) {
    const db::Columns& columns = *r.driving_columns;
    const bool at_once = reading_ == RecordReading::kAllRecords;
    if (by_keys_ && !queries_.empty()) {
      // The keys that more than one record has; when they cannot be told,
      // every record is read with its own keys.
      try {
        db::Recordset keys;
        keys.Open(c_, many_.shared_keys, false);
        for (const std::string& key = keys.columns()->front().name; !keys.AtEnd(); keys.MoveNext())
          r.shared.insert(keys.Field(key).Joined());
      } catch (const db::Error& e) {
        if (IsConnectionLost(e)) throw;
        r.all_shared = true;
      }
    }
    r.by_keys = by_keys_;
    r.in_snapshot = c_.in_snapshot();
    r.queries.resize(queries_.size());
    for (std::size_t j = 0; j < queries_.size(); ++j) {
      Reader::Query& q = r.queries[j];
      q.text = &queries_[j]->text();
      q.name = &queries_[j]->name();
      for (const auto& k : q.text->keys) q.keys.push_back(db::FindColumn(columns, k));
      if (at_once) {
        q.record_key = db::FindColumn(columns, q.text->record_key);
        q.each_always = q.text->all.empty() || !q.record_key;
        if (!q.each_always) {
          try {
            std::string condition = "(" + many_.range + ")";
            if (by_keys_) {
              condition = many_.key + " in (?";
              for (std::size_t k = 1; k < window_records_; ++k) condition += ",?";
              condition += ")";
            }
            q.window.Prepare(c_, WithRecords(q.text->all, condition));
            q.window_ready = true;
          } catch (const db::Error& e) {
            // Read for each record instead: what it gives, or its own failure.
            if (IsConnectionLost(e)) throw;
            q.each_always = true;
            q.window.Close();
          }
        }
        if (!q.each_always && !q.text->each_keys.empty()) {
          try {
            db::Recordset keys;
            keys.Open(c_, q.text->each_keys, false);
            for (const std::string& key = keys.columns()->front().name; !keys.AtEnd();
                 keys.MoveNext())
              q.each_keys.insert(keys.Field(key).Joined());
          } catch (const db::Error& e) {
            if (IsConnectionLost(e)) throw;
            q.each_always = true;
            q.window_ready = false;
            q.window.Close();
          }
        }
      }
      if (!at_once || r.all_shared || !r.shared.empty() || q.each_always || !q.each_keys.empty()) {
        try {
          q.each.Prepare(c_, q.text->each);
          q.ready = true;
        } catch (const db::Error& e) {
          if (IsConnectionLost(e)) throw;
          q.message = e.driver_message();
          q.each.Close();
        }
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
    bool ended = false;
    const bool moved = ReadWindow(r, ended);
    if (reading_ == RecordReading::kAllRecords) r.StartWindow(by_keys_ ? window_records_ : 0);
    for (std::size_t i = 0; i < r.window_records.size(); ++i) {
      AddRecord(r, *batch, i);
      if (batch->records.size() >= kBatchRecords || batch->rows.text_size() >= kBatchCharacters) {
        Publish(std::move(batch));
        batch = FreeBatch();
        if (!batch) return false;  // told to stop
      }
    }
    if (by_keys_ || (ended && reading_ == RecordReading::kAllRecords)) r.EndWindow();
    if (!moved) {
      std::lock_guard lock(exchange_.mutex);
      exchange_.finish_stopped = true;  // a failed move ends the reading
      exchange_.finish_message = r.stop_message;
      return false;
    }
    if (ended) return true;
  }
  return false;  // told to stop
}

bool ReadAhead::ReadWindow(Reader& r, bool& ended) {
  r.window.Clear();
  r.window_records.clear();
  while (r.window_records.size() < window_records_) {
    const std::size_t cell = r.window.cell_count();
    try {
      if (!r.NextDriving(c_)) {
        ended = true;
        return true;
      }
    } catch (const db::Error& e) {
      if (IsConnectionLost(e)) throw;
      r.stop_message = e.driver_message();
      return false;
    }
    r.window_records.push_back(cell);
  }
  return true;
}

void ReadAhead::AddRecord(Reader& r, Batch& batch, std::size_t i) {
  const std::size_t row_cell = batch.rows.cell_count();
  batch.rows.AppendCells(r.window, r.window_records[i], r.driving_columns->size());
  if (!batch.driving) batch.driving = r.driving_columns;
  batch.records.push_back(row_cell);
  try {
    for (std::size_t j = 0; j < r.queries.size(); ++j) {
      FoundRows& f = batch.found.emplace_back();
      if (reading_ == RecordReading::kAllRecords)
        r.FindInWindow(batch, j, row_cell, f);
      else
        r.FindEach(batch, j, row_cell, f);
    }
  } catch (...) {
    // The record is not whole: the records before it are shown, then the failure.
    batch.records.pop_back();
    batch.found.resize(batch.records.size() * r.queries.size());
    throw;
  }
}

void ReadAhead::Reader::FindEach(Batch& batch, std::size_t j, std::size_t row_cell,
                                 FoundRows& f) {
  Query& q = queries[j];
  if (!q.ready) {
    f.not_run = true;
    f.message = q.message;
    return;
  }
  key_values.resize(q.keys.size());
  for (std::size_t k = 0; k < key_values.size(); ++k) {
    if (const auto at = q.keys[k])
      batch.rows.DecodeInto(key_values[k], row_cell + *at, (*batch.driving)[*at].kind);
    else
      key_values[k] = db::Value();
  }
  Query::Recent& recent = q.recent;
  recent_key.clear();
  if (!recent.off) {
    for (const db::Value& k : key_values) {
      k.AppendJoined(recent_key);
      recent_key += k.Integer() ? '\x1f' : '\x1e';
    }
    ++recent.lookups;
    if (const auto at = recent.found.find(recent_key); at != recent.found.end()) {
      ++recent.hits;
      f.by_own_keys = true;
      f.first_cell = batch.rows.cell_count();
      f.rows = at->second.second;
      batch.rows.AppendCells(recent.rows, at->second.first,
                             f.rows * (q.each.columns() ? q.each.columns()->size() : 0));
      if (batch.each_columns[j] != q.each.columns()) batch.each_columns[j] = q.each.columns();
      return;
    }
  }
  try {
    if (q.each.Execute(key_values)) {
      if (batch.each_columns[j] != q.each.columns()) batch.each_columns[j] = q.each.columns();
      f.by_own_keys = true;
      f.first_cell = batch.rows.cell_count();
      try {
        while (q.each.Next(batch.rows)) ++f.rows;
      } catch (const db::Error& e) {
        if (IsConnectionLost(e) || f.rows == 0) throw;
        f.stopped = true;
        f.message = e.driver_message();
      }
      if (!recent.off) Remember(recent, batch, f, q.each.columns()->size());
    }
  } catch (const db::Error& e) {
    if (IsConnectionLost(e)) throw;
    f = FoundRows{};
    f.not_run = true;
    f.message = e.driver_message();
  }
  q.each.Close();
}

void ReadAhead::Reader::Remember(Query::Recent& recent, const Batch& batch, const FoundRows& f,
                                 std::size_t width) {
  if (recent.lookups >= kRecentTrial && recent.hits * 4 < recent.lookups) {
    recent = Query::Recent{};
    recent.off = true;
    return;
  }
  if (f.stopped || !in_snapshot) return;
  if (recent.rows.text_size() >= kRecentCharacters || recent.found.size() >= kRecentKeys) {
    recent.rows.Clear();
    recent.found.clear();
  }
  recent.found.emplace(recent_key, std::pair{recent.rows.cell_count(), f.rows});
  recent.rows.AppendCells(batch.rows, f.first_cell, f.rows * width);
}

void ReadAhead::Reader::StartWindow(std::size_t markers) {
  for (Query& q : queries) {
    key_values.clear();
    if (markers == 0) {
      // For the range: run for the first window, read on through the others.
      if (q.started || !q.window_ready) continue;
      q.started = true;
    } else {
      q.running = q.holding = q.window_failed = false;
      if (!q.window_ready || !q.record_key || q.each_always) continue;
      // The keys that can be looked up, bound: a Null key, or one that is
      // not a number, finds nothing, as it does read for its record alone.
      // The markers left over repeat a key, which finds no more rows.
      for (const std::size_t cell : window_records) {
        window.DecodeInto(record_key, cell + *q.record_key,
                          (*driving_columns)[*q.record_key].kind);
        if ((record_key.Integer() || record_key.Number()) && !Shared(record_key) &&
            !q.ReadsEach(record_key))
          key_values.push_back(record_key);
      }
      if (key_values.empty()) continue;
      key_values.resize(markers, key_values.front());
    }
    try {
      q.running = q.window.Execute(key_values);
      if (q.running) Hold(q);
    } catch (const db::Error& e) {
      if (IsConnectionLost(e)) throw;
      q.WindowFailed(e);
    }
  }
}

void ReadAhead::Reader::EndWindow() {
  for (Query& q : queries) {
    if (q.holding && mismatch.empty())
      mismatch = *q.name +
                 " gave rows that no record took (not in the records' order); they were not "
                 "written";
    q.holding = q.running = false;
    q.window.Close();
  }
}

void ReadAhead::Reader::FindInWindow(Batch& batch, std::size_t j, std::size_t row_cell,
                                     FoundRows& f) {
  Query& q = queries[j];
  if (q.each_always) return FindEach(batch, j, row_cell, f);
  if (q.record_key) {
    batch.rows.DecodeInto(record_key, row_cell + *q.record_key,
                          (*batch.driving)[*q.record_key].kind);
    if (!record_key.IsNull() && Shared(record_key)) return FindEach(batch, j, row_cell, f);
    if (q.ReadsEach(record_key)) {
      // Read for the range, its rows come here, in the records' order: they
      // are passed over.
      if (!by_keys) SkipRowsOf(q, record_key);
      return FindEach(batch, j, row_cell, f);
    }
  }
  if (!q.window_ready || q.window_failed) {
    f.not_run = true;
    f.message = q.window_message;
    return;
  }
  if (batch.columns[j] != q.window.columns()) batch.columns[j] = q.window.columns();
  f.first_cell = batch.rows.cell_count();
  if (!q.record_key || record_key.IsNull()) return;  // a record without a key has no rows
  // A key met twice in a row: the first of its records would take the rows
  // of both.
  if (record_key == q.last_key && mismatch.empty())
    mismatch = "two records in a row have the " + q.text->record_key + " " + record_key.Joined() +
               ", so the rows of " + *q.name + " cannot be told apart";
  q.last_key = record_key;
  const std::size_t width = q.window.columns() ? q.window.columns()->size() : 0;
  try {
    while (q.holding && q.held_key == record_key) {
      batch.rows.AppendCells(q.held, 0, width);
      ++f.rows;
      Hold(q);
    }
  } catch (const db::Error& e) {
    // The query's rows stop here, for this record and the window's after it.
    if (IsConnectionLost(e)) throw;
    q.WindowFailed(e);  // a failed move holds no row: none is left over
    if (f.rows == 0) {
      f.not_run = true;
    } else {
      f.stopped = true;
    }
    f.message = q.window_message;
  }
}

void ReadAhead::Reader::SkipRowsOf(Query& q, const db::Value& key) {
  try {
    while (q.holding && q.held_key == key) Hold(q);
  } catch (const db::Error& e) {
    // The query's rows stop here: the records after this one find that.
    if (IsConnectionLost(e)) throw;
    q.WindowFailed(e);
  }
}

void ReadAhead::Reader::Hold(Query& q) {
  q.held.Clear();
  q.holding = q.running && q.window.Next(q.held);
  if (!q.holding) {
    q.running = false;
    return;
  }
  q.held.DecodeInto(q.held_key, 0, (*q.window.columns())[0].kind);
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
