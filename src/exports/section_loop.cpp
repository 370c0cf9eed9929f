/*
 * Drives one section: opens the driving query, calls record() for each row, shows progress and
 * returns the number of records. The rows come either straight from the recordset (RunOpened) or
 * from a ReadAhead that fills the same recordset (RunAhead), so record() reads rs alike in both. A
 * query that fails ends the run through StepWriter::Fail, while a lost connection is rethrown as
 * it came, for a caller further up to handle.
 */
#include "exports/section_loop.h"

#include <algorithm>
#include <charconv>

namespace tally {

std::int64_t SectionLoop::Run(std::string_view sql, const std::string& progress_prefix,
                              CountFrom count_from, const std::function<void()>& record,
                              const std::function<void()>& before_close) {
  if (ahead != nullptr)
    return RunAhead(sql, std::nullopt, progress_prefix, count_from, record, before_close);
  try {
    rs.Open(connection, sql);
  } catch (const db::Error& e) {
    if (IsConnectionLost(e)) throw;
    rs.Close();
    w.Fail(query + " could not be run: " + e.driver_message());
  }
  return RunOpened(rs.RowCount(), progress_prefix, count_from, record, before_close);
}

std::int64_t SectionLoop::Run(std::string_view sql, CountQuery count,
                              const std::string& progress_prefix, CountFrom count_from,
                              const std::function<void()>& record,
                              const std::function<void()>& before_close) {
  const std::optional<std::int64_t> total = Counted(count);
  if (ahead != nullptr) return RunAhead(sql, total, progress_prefix, count_from, record, before_close);
  // Without a total the other Run() opens the query and takes the total from the recordset's own
  // row count.
  if (!total) return Run(sql, progress_prefix, count_from, record, before_close);
  try {
    rs.Open(connection, sql, false);
  } catch (const db::Error& e) {
    if (IsConnectionLost(e)) throw;
    rs.Close();
    w.Fail(query + " could not be run: " + e.driver_message());
  }
  return RunOpened(*total, progress_prefix, count_from, record, before_close);
}

std::optional<std::int64_t> SectionLoop::Counted(CountQuery count) {
  std::optional<std::int64_t> n;
  try {
    rs.Open(connection, count.sql, false);
    if (!rs.AtEnd()) n = rs.Field("counted").Integer();
  } catch (const db::Error& e) {
    // Other errors are swallowed on purpose: the total serves only the progress text, so failing
    // to get it must not end the run.
    if (IsConnectionLost(e)) throw;
  } catch (const db::MissingColumn&) {
  }
  // The count query borrows the recordset of the driving query, so it is closed before that one
  // opens.
  rs.Close();
  if (n && *n < 0) n.reset();
  return n;
}

std::int64_t SectionLoop::RunOpened(std::int64_t total, const std::string& progress_prefix,
                                    CountFrom count_from, const std::function<void()>& record,
                                    const std::function<void()>& before_close) {
  std::int64_t counter = 0;
  while (!rs.AtEnd()) {
    record();
    Progress(progress_prefix, count_from, counter, total);
    // Raised only after record() and the progress, so a failed move reports the number of records
    // completed.
    ++counter;
    try {
      rs.MoveNext();
    } catch (const db::Error& e) {
      if (IsConnectionLost(e)) throw;
      rs.Close();
      w.Fail("reading " + query + " stopped after " + std::to_string(counter) +
             " records: " + e.driver_message());
    }
  }
  // Called while the recordset is still open, after the last row; a failed move has thrown before
  // this point.
  if (before_close) before_close();
  rs.Close();
  return counter;
}

std::int64_t SectionLoop::RunAhead(std::string_view sql, std::optional<std::int64_t> total,
                                   const std::string& progress_prefix, CountFrom count_from,
                                   const std::function<void()>& record,
                                   const std::function<void()>& before_close) {
  const ReadAhead::Opened opened = ahead->Start(std::string(sql), total);
  if (!opened.ran) {
    rs.Close();
    w.Fail(query + " could not be run: " + opened.message);
  }
  std::int64_t counter = 0;
  // Next() gives false both at the end of the rows and when the reading broke off, so the reason
  // is asked for after the loop. Here before_close runs first even when the reading stopped.
  while (ahead->Next(rs)) {
    record();
    Progress(progress_prefix, count_from, counter, opened.row_count);
    ++counter;
  }
  if (before_close) before_close();
  rs.Close();
  if (ahead->stopped())
    w.Fail("reading " + query + " stopped after " + std::to_string(counter) +
           " records: " + ahead->stop_message());
  if (!ahead->mismatch().empty())
    w.Fail("reading " + query + " with the rows of all its records at once: " +
           ahead->mismatch() + "; the per-record reading (--read-each-record) reads them");
  return counter;
}

void SectionLoop::Progress(const std::string& prefix, CountFrom count_from, std::int64_t counter,
                           std::int64_t total) {
  // This may throw RunStopped, which leaves the loop before the next row is read.
  if (events_after_record) host.ProcessEvents();
  // For 12 records, kZero shows "0 of 12" to "11 of 12" and kOne shows "1 of 12" to "12 of 12".
  const std::int64_t shown = count_from == CountFrom::kZero ? counter : counter + 1;
  // One allocation for the text, as this is done after every record.
  char numbers[48];
  // A 64-bit number takes at most 20 characters with its sign, so 20 + 4 for " of " leaves 24 for
  // the total. to_chars writes no ending zero, so the text is appended by its range.
  char* end = std::to_chars(numbers, numbers + 20, shown).ptr;
  end = std::copy_n(" of ", 4, end);
  end = std::to_chars(end, numbers + sizeof numbers, total).ptr;
  std::string text;
  text.reserve(prefix.size() + static_cast<std::size_t>(end - numbers));
  text.append(prefix).append(numbers, end);
  host.SetProgress(text, shown, total);
}

}  // namespace tally
