#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "exports/steps.h"
#include "source_db/database.h"

namespace tally {

// The name of the first column of a record query's text for all records:
// the key of the record each row belongs to.
inline constexpr std::string_view kRecordKeyColumn = "tally_record_key";
// Where a record query's text for many records says which records: the
// reading puts a condition there, the driving query's range or a list of
// the records' keys (see ManyRecords).
inline constexpr std::string_view kRecordsMarker = "tally_records";

// How the rows of a record query are found for the records of a driving
// query (a bill's party, its sundries, its lines; a voucher's ledger lines).
// Two texts give the same rows: one run for each record, and one run once
// for all the records of the driving query, whose rows the reading takes in
// turn as the records come.
struct RecordQueryText {
  // For each record: a "?" for each key, the keys taken from these columns
  // of the record's row. A key never becomes query text; a Null key, or one
  // that is not a number, finds nothing.
  std::string each;
  std::vector<std::string> keys;
  // For many records: the same rows for the records of the driving query
  // that the condition put for kRecordsMarker chooses, in the order of the
  // records and, for each record, in the order of `each`; the first column,
  // kRecordKeyColumn, is the value of the record row's column record_key.
  // Empty when no query can give the rows in that order (the engine cannot
  // name the order in which it reads the table): every record is read with
  // its own keys.
  std::string all;
  std::string record_key;
  // A query whose first column is every record_key whose rows `all` cannot
  // put in the order of `each` (rows that tie in each's order column): those
  // records are read with their own keys. Empty for none.
  std::string each_keys;
};

// The text all with this condition for its kRecordsMarker.
std::string WithRecords(std::string_view all, std::string_view condition);

// What reading ahead found for one record query of one record: its rows
// (from the cell first_cell on, in the rows read), or why it could not be
// run, or why the reading of its rows stopped after these.
struct FoundRows {
  std::size_t first_cell = 0;
  std::size_t rows = 0;
  bool not_run = false;
  bool stopped = false;
  bool by_own_keys = false;  // read with the record's keys (its own columns)
  std::string message;  // the driver's words for either
};

// A record query as the record's code reads it, on the run's thread: the
// rows found for the current record, shown by a ReadAhead (which alone runs
// the query's text, on its reading thread) through Run, MoveNext and rs().
//
// A query that cannot be prepared or run would leave the record without the
// lines it would have given, and a failed move ends the reading of its rows.
// Such failures are counted, and Report() ends the run with them (the count,
// the first record met and the driver's words). A lost connection ends the
// run at once (see ReadAhead).
class RecordQuery {
 public:
  // name: "the sundry query"; lines: "sundry entries"; record_noun: "bill".
  RecordQuery(RecordQueryText text, std::string name, std::string lines, std::string record_noun);
  RecordQuery(const RecordQuery&) = delete;
  RecordQuery& operator=(const RecordQuery&) = delete;

  // What the reading runs; the same from the start to the end of the run.
  const RecordQueryText& text() const { return text_; }
  const std::string& name() const { return name_; }

  // The query's rows for the record whose row this is, positioned on the
  // first; false when it could not be run (counted). A key column the row
  // does not have ends the run.
  bool Run(StepWriter& w, const db::RowView& row, const std::string& record);
  // Moves to the next row; false when the move failed (counted), which ends
  // the reading.
  bool MoveNext(const std::string& record);
  bool AtEnd() const { return shown_.AtEnd(); }
  const db::RowView& rs() const { return shown_; }
  void Close() noexcept { shown_.Close(); }

  // Ends the run (RunFailure) when any failure was counted.
  void Report(StepWriter& w) const;
  // The rows shown for all the records run so far.
  std::int64_t rows_shown() const { return rows_shown_; }

  // What was read for the current record, or nothing (null): given by the
  // ReadAhead as it shows each record. The rows stay as they are until the
  // next call.
  void Show(const FoundRows* found, const std::shared_ptr<const db::Columns>& columns,
            const db::RawRows* rows);

 private:
  struct Failures {
    std::int64_t count = 0;
    std::string first;    // the first record it happened to
    std::string message;  // what the driver said the first time
    void Add(const std::string& record, const std::string& driver_message);
  };

  const RecordQueryText text_;
  bool keys_checked_ = false;
  const FoundRows* found_ = nullptr;
  std::shared_ptr<const db::Columns> found_columns_;
  const db::RawRows* found_rows_ = nullptr;
  db::RowView shown_;
  std::int64_t rows_shown_ = 0;
  std::string name_, lines_, noun_;
  Failures not_run_, stopped_;
};

// A column of the current row for a decision or a key rather than a line. A
// column the row does not have ends the run (RunFailure).
db::Value Column(StepWriter& w, const db::RowView& rs, std::string_view column);

// How the problems name a record: its number, or its key when it has none
// ("INV/003", "billid 17").
std::string RecordLabel(const db::RowView& rs, std::string_view number_column,
                        std::string_view key_column);

}  // namespace tally
