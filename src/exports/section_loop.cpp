#include "exports/section_loop.h"

namespace tally {

std::int64_t SectionLoop::Run(std::string_view sql, const std::string& progress_prefix,
                              CountFrom count_from, const std::function<void()>& record,
                              const std::function<void()>& before_close) {
  if (ahead != nullptr) return RunAhead(sql, progress_prefix, count_from, record, before_close);
  std::int64_t counter = 0;
  try {
    rs.Open(connection, sql);
  } catch (const db::Error& e) {
    if (IsConnectionLost(e)) throw;
    rs.Close();
    w.Fail(query + " could not be run: " + e.driver_message());
  }
  while (!rs.AtEnd()) {
    record();
    Progress(progress_prefix, count_from, counter, rs.RowCount());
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
  if (before_close) before_close();
  rs.Close();
  return counter;
}

std::int64_t SectionLoop::RunAhead(std::string_view sql, const std::string& progress_prefix,
                                   CountFrom count_from, const std::function<void()>& record,
                                   const std::function<void()>& before_close) {
  const ReadAhead::Opened opened = ahead->Start(std::string(sql));
  if (!opened.ran) {
    rs.Close();
    w.Fail(query + " could not be run: " + opened.message);
  }
  std::int64_t counter = 0;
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
  if (events_after_record) host.ProcessEvents();
  const std::int64_t shown = count_from == CountFrom::kZero ? counter : counter + 1;
  host.SetProgress(prefix + std::to_string(shown) + " of " + std::to_string(total), shown, total);
}

}  // namespace tally
