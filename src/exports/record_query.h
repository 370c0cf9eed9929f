#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "exports/steps.h"
#include "source_db/database.h"

namespace tally {

// What reading ahead found for one record query of one record: its rows
// (from the cell first_cell on, in the rows read), or why it could not be
// run, or why the reading of its rows stopped after these.
struct FoundRows {
  std::size_t first_cell = 0;
  std::size_t rows = 0;
  bool not_run = false;
  bool stopped = false;
  std::string message;  // the driver's words for either
};

// A query run once for each record of a driving query (a bill's party, its
// sundries, its lines; a voucher's ledger lines): its text with a "?" for
// each key, prepared once and run with the record's keys. A key never
// becomes query text; a Null key, or one that is not a number, finds nothing.
// A ReadAhead runs it, on its reading thread, and the record's code sees
// what it found for the current record through Run, MoveNext and rs().
//
// A query that cannot be prepared or run would leave the record without the
// lines it would have given, and a failed move ends the reading of its rows.
// Such failures are counted, and Report() ends the run with them (the count,
// the first record met and the driver's words). A lost connection ends the
// run at once (see ReadAhead).
class RecordQuery {
 public:
  // key_columns: the columns of the record's row that are the keys, in the
  // order of the "?" markers. name: "the sundry query"; lines: "sundry
  // entries"; record_noun: "bill".
  RecordQuery(db::Connection& c, std::string_view sql, std::vector<std::string> key_columns,
              std::string name, std::string lines, std::string record_noun);

  // The query's rows for the record whose row this is, positioned on the
  // first; false when it could not be run (counted). A key column the row
  // does not have is reported once and finds nothing.
  bool Run(StepWriter& w, const db::Recordset& row, const std::string& record);
  // Moves to the next row; false when the move failed (counted), which ends
  // the reading.
  bool MoveNext(const std::string& record);
  bool AtEnd() const { return shown_.AtEnd(); }
  const db::Recordset& rs() const { return shown_; }
  void Close() noexcept { shown_.Close(); }

  // Ends the run (RunFailure) when any failure was counted.
  void Report(StepWriter& w) const;

 private:
  friend class ReadAhead;

  struct Failures {
    std::int64_t count = 0;
    std::string first;    // the first record it happened to
    std::string message;  // what the driver said the first time
    void Add(const std::string& record, const std::string& driver_message);
  };

  // Rows read ahead for the current record (see ReadAhead).
  void ShowFound(const FoundRows* found, const std::shared_ptr<const db::Columns>& columns,
                 const db::RawRows* rows);

  // What the reading thread uses: the prepared query and its keys.
  db::Recordset rs_;
  std::vector<std::string> key_columns_;
  bool prepared_ = false;
  // What the run's thread uses, apart from the above so that the two
  // threads do not write to one cache line: what was found for the current
  // record, shown in shown_.
  alignas(64) bool keys_checked_ = false;
  const FoundRows* found_ = nullptr;
  std::shared_ptr<const db::Columns> found_columns_;
  const db::RawRows* found_rows_ = nullptr;
  db::Recordset shown_;
  std::string name_, lines_, noun_;
  std::string prepare_message_;
  Failures not_run_, stopped_;
};

// A column of the current row for a decision or a key rather than a line. A
// column the row does not have ends the run (RunFailure).
db::Value Column(StepWriter& w, const db::Recordset& rs, std::string_view column);

// How the problems name a record: its number, or its key when it has none
// ("INV/003", "billid 17").
std::string RecordLabel(const db::Recordset& rs, std::string_view number_column,
                        std::string_view key_column);

}  // namespace tally
