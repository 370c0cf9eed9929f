/*
 * Collects a run's counts and problems, keeping the first few problems of each kind and only
 * counting the rest, and derives the outcome from them.
 */
#include "exports/run_report.h"

#include "text/more_of_kind.h"

namespace tally {

// The reference holds only until a new name is added, which may move the vector.
std::int64_t& RunReport::CountOf(const std::string& what) {
  for (auto& c : counts)
    if (c.what == what) return c.written;
  counts.push_back({what, 0});
  return counts.back().written;
}

void RunReport::AddProblem(std::string problem, const std::string& of_kind) {
  ++problems_met;
  Kind& k = kinds_[of_kind];
  if (k.met++ < kProblemsKept) {
    // Taken before the push, this is the index the problem is about to get; problems and
    // more_after grow together.
    k.last = problems.size();
    problems.push_back(std::move(problem));
    more_after.push_back(0);
  } else {
    ++more_after[k.last];
  }
}

RunOutcome OutcomeOf(const RunReport& report, bool file_check_clean) {
  if (!report.written) return RunOutcome::kFailed;
  return report.problems.empty() && file_check_clean ? RunOutcome::kClean : RunOutcome::kFound;
}

}  // namespace tally
