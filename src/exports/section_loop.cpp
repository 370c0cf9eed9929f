#include "exports/section_loop.h"

namespace tally {

std::int64_t SectionLoop::Run(std::string_view sql, const std::string& progress_prefix,
                              CountFrom count_from, const std::function<void()>& record,
                              const std::function<void()>& before_close) {
  if (ahead != nullptr) return RunAhead(sql, progress_prefix, count_from, record);
  std::int64_t counter = 0;
  try {
    rs.Open(connection, sql);
  } catch (const db::Error& e) {
    if (IsConnectionLost(e)) throw;
    w.Problem(query + " could not be run, nothing was written for it: " + e.driver_message());
    if (before_close) before_close();
    rs.Close();
    return 0;
  }
  while (!rs.AtEnd()) {
    record();
    Progress(progress_prefix, count_from, counter, rs.RowCount());
    ++counter;
    try {
      rs.MoveNext();
    } catch (const db::Error& e) {
      if (IsConnectionLost(e)) throw;
      w.Problem("reading stopped after " + std::to_string(counter) +
                " records: " + e.driver_message());
      break;
    }
  }
  if (before_close) before_close();
  rs.Close();
  return counter;
}

std::int64_t SectionLoop::RunAhead(std::string_view sql, const std::string& progress_prefix,
                                   CountFrom count_from, const std::function<void()>& record) {
  const ReadAhead::Opened opened = ahead->Start(std::string(sql));
  if (!opened.ran) {
    w.Problem(query + " could not be run, nothing was written for it: " + opened.message);
    rs.Close();
    return 0;
  }
  std::int64_t counter = 0;
  while (ahead->Next(rs)) {
    record();
    Progress(progress_prefix, count_from, counter, opened.row_count);
    ++counter;
  }
  if (ahead->stopped())
    w.Problem("reading stopped after " + std::to_string(counter) +
              " records: " + ahead->stop_message());
  rs.Close();
  return counter;
}

void SectionLoop::Progress(const std::string& prefix, CountFrom count_from, std::int64_t counter,
                           std::int64_t total) {
  if (events_after_record) host.ProcessEvents();
  const std::int64_t shown = count_from == CountFrom::kZero ? counter : counter + 1;
  host.SetProgress(prefix + std::to_string(shown) + " of " + std::to_string(total), shown, total);
}

}  // namespace tally
