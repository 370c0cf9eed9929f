#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "exports/read_ahead.h"
#include "exports/run_host.h"
#include "exports/steps.h"
#include "source_db/database.h"

namespace tally {

// Where the records of a reading section are counted in the progress text.
enum class CountFrom { kZero, kOne };

// A query of one row whose column "counted" is the number of rows of a
// driving query, at less cost than counting the driving query's own result
// (the table's count where the query takes every row of it; the same rows
// without their order): it runs first, in the run's read transaction, so
// the two agree.
struct CountQuery {
  std::string_view sql;
};

// One pass over a driving query on the shared recordset: for each row, the
// record's lines, then the window's events and the progress text (prefix,
// count, " of ", total), then the next row. A query that cannot be run, or
// a failed move, ends the run (RunFailure, naming the query); so does a lost
// connection (db::Error is thrown on).
struct SectionLoop {
  db::Connection& connection;
  db::Recordset& rs;
  RunHost& host;
  StepWriter& w;
  // What the problems call the driving query.
  std::string query = "the query";
  // Whether the loop lets the window process its events after each record;
  // off for a record that does so itself.
  bool events_after_record = true;
  // Where the rows come from when they are read ahead (see ReadAhead); the
  // recordset then shows each record's row.
  ReadAhead* ahead = nullptr;

  // Returns the number of records read.
  std::int64_t Run(std::string_view sql, const std::string& progress_prefix, CountFrom count_from,
                   const std::function<void()>& record,
                   const std::function<void()>& before_close = {});
  // The same, the progress's total told by the count query. Where that
  // query cannot be run, the rows are counted as without it.
  std::int64_t Run(std::string_view sql, CountQuery count, const std::string& progress_prefix,
                   CountFrom count_from, const std::function<void()>& record,
                   const std::function<void()>& before_close = {});

 private:
  std::int64_t RunOpened(std::int64_t total, const std::string& progress_prefix,
                         CountFrom count_from, const std::function<void()>& record,
                         const std::function<void()>& before_close);
  // The count query's number; none where it cannot be run or tells none.
  std::optional<std::int64_t> Counted(CountQuery count);
  // total: the count query's number, or none where the driving query is
  // counted.
  std::int64_t RunAhead(std::string_view sql, std::optional<std::int64_t> total,
                        const std::string& progress_prefix, CountFrom count_from, const std::function<void()>& record,
                        const std::function<void()>& before_close);
  void Progress(const std::string& prefix, CountFrom count_from, std::int64_t counter,
                std::int64_t total);
};

// The loop's next section read on a thread of its own (a ReadAhead without
// record queries) while its records are written: for a long section whose
// records are its driving rows alone. One for each section.
class SectionReadAhead {
 public:
  explicit SectionReadAhead(SectionLoop& loop)
      : loop_(loop), ahead_(loop.connection, {}, RecordReading::kEachRecord, {}) {
    loop_.ahead = &ahead_;
  }
  ~SectionReadAhead() { loop_.ahead = nullptr; }
  SectionReadAhead(const SectionReadAhead&) = delete;
  SectionReadAhead& operator=(const SectionReadAhead&) = delete;

 private:
  SectionLoop& loop_;
  ReadAhead ahead_;
};

}  // namespace tally
