/*
 * Shows a record's code the rows that reading ahead has already found, and gathers the failures of
 * many records into one. For each record Show() hands over the finding first, then Run() opens the
 * view on it and MoveNext() walks it until AtEnd(). Neither throws for a query that failed; they
 * count it, and Report(), called after the last record, ends the run with the totals.
 */
#include "exports/record_query.h"

#include <memory>
#include <stdexcept>

namespace tally {

RecordQuery::RecordQuery(RecordQueryText text, std::string name, std::string lines,
                         std::string record_noun)
    : text_(std::move(text)),
      name_(std::move(name)),
      lines_(std::move(lines)),
      noun_(std::move(record_noun)) {}

bool RecordQuery::Run(StepWriter& w, const db::RowView& row, const std::string& record) {
  // The reading took the keys; a key column that the rows lack is the same
  // for every row, and met at the first.
  if (!keys_checked_)
    for (const auto& k : text_.keys) Column(w, row, k);
  keys_checked_ = true;
  if (found_ == nullptr) throw std::logic_error(name_ + " has no rows read for the record");
  // Show() must have been given a finding before each record's Run(); a null here is a mistake in
  // the calling code, not in the data, hence logic_error.
  if (found_->not_run) {
    shown_.Close();
    not_run_.Add(record, found_->message);
    return false;
  }
  shown_.Show(found_columns_, *found_rows_, found_->first_cell, found_->rows);
  rows_shown_ += static_cast<std::int64_t>(found_->rows);
  return true;
}

bool RecordQuery::MoveNext(const std::string& record) {
  shown_.MoveNext();
  // A stop is looked at only once the rows read before it have all been shown, so they still reach
  // the record's lines.
  if (shown_.AtEnd() && found_ != nullptr && found_->stopped) {
    shown_.Close();
    stopped_.Add(record, found_->message);
    return false;
  }
  return true;
}

void RecordQuery::Show(const FoundRows* found, const std::shared_ptr<const db::Columns>& columns,
                       const db::RawRows* rows) {
  // The view still refers to the previous rows, so it is closed before they are replaced. found
  // and rows are borrowed and must outlive their use here; only the columns are shared.
  shown_.Close();
  found_ = found;
  found_columns_ = columns;
  found_rows_ = rows;
}

void RecordQuery::Failures::Add(const std::string& record, const std::string& driver_message) {
  if (count++ == 0) {
    first = record;
    message = driver_message;
  }
}

void RecordQuery::Report(StepWriter& w) const {
  const auto records = [this](const Failures& f) {
    return std::to_string(f.count) + " " + noun_ + (f.count == 1 ? " " : "s ");
  };
  const auto which = [](const Failures& f) {
    return f.count == 1 ? " (" + f.first + ")" : " (the first: " + f.first + ")";
  };
  // Fail() throws, so when both kinds were counted only this one is told. Three bills give "...
  // could not be run, so 3 bills would have no sundry entries (the first: INV/003): " and the
  // driver's words.
  if (not_run_.count > 0)
    w.Fail(name_ + " could not be run, so " + records(not_run_) + "would have no " + lines_ +
           which(not_run_) + ": " + not_run_.message);
  if (stopped_.count > 0)
    w.Fail("reading " + name_ + " stopped early, so " + records(stopped_) + "would lack " +
           lines_ + which(stopped_) + ": " + stopped_.message);
}

std::string WithRecords(std::string_view all, std::string_view condition) {
  // Only the first marker is replaced: "WHERE tally_records ORDER BY 1" with "id < 5" becomes
  // "WHERE id < 5 ORDER BY 1". kRecordKeyColumn cannot match by accident, as it differs at the
  // thirteenth character.
  const std::size_t at = all.find(kRecordsMarker);
  if (at == std::string_view::npos) throw std::logic_error("a query for many records says not which");
  return std::string(all.substr(0, at)) + std::string(condition) +
         std::string(all.substr(at + kRecordsMarker.size()));
}

db::Value Column(StepWriter& w, const db::RowView& rs, std::string_view column) {
  try {
    return rs.Field(column);
  } catch (const db::MissingColumn& e) {
    // Fail() always throws, so no value is needed after the catch.
    w.Fail(e.what());
  }
}

std::string RecordLabel(const db::RowView& rs, std::string_view number_column,
                        std::string_view key_column) {
  try {
    const db::Value& number = rs.Field(number_column);
    if (!number.IsNull()) return number.Joined();
    return std::string(key_column) + " " + rs.Field(key_column).Joined();
  } catch (const db::MissingColumn&) {
    // The label only serves messages, so a missing column must not end the run here.
    return "(unnamed)";
  }
}

}  // namespace tally
