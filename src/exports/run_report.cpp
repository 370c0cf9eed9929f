#include "exports/run_report.h"

namespace tally {

std::int64_t& RunReport::CountOf(const std::string& what) {
  for (auto& c : counts)
    if (c.what == what) return c.written;
  counts.push_back({what, 0});
  return counts.back().written;
}

RunOutcome OutcomeOf(const RunReport& report, bool file_check_clean) {
  if (!report.written) return RunOutcome::kFailed;
  return report.problems.empty() && file_check_clean ? RunOutcome::kClean : RunOutcome::kFound;
}

}  // namespace tally
