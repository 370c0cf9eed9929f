#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tally {

// Which run a report is of: the masters (Master.xml) or the day-book
// (Transaction.xml).
enum class RunKind { kMasters, kDayBook };

// What a run did: the file, what it holds, and every problem met on the way.
struct RunReport {
  struct Count {
    std::string what;  // "account groups", "Sales"...
    std::int64_t written = 0;
  };

  RunKind kind = RunKind::kMasters;
  std::filesystem::path file;
  bool written = false;     // the file is complete and in place
  std::string failure;      // why it is not, when it is not
  std::vector<Count> counts;
  // The problems met, the first kProblemsKept of each kind (a kind is the
  // place in the program that says it), in the order met.
  std::vector<std::string> problems;
  // After problems[i], the last kept of its kind: how many more of that
  // kind were met (text/more_of_kind.h); 0 after the others.
  std::vector<std::size_t> more_after;
  std::size_t problems_met = 0;  // kept or not
  // Of a file written with not one record in it, said plainly at the end of
  // the run: "No vouchers between 01/04/27 and 30/04/27 (sales 0, purchase
  // 0, receipt 0, payment 0, journal 0)."; empty otherwise.
  std::string nothing_found;

  std::int64_t& CountOf(const std::string& what);
  // A problem of the kind named by of_kind.
  void AddProblem(std::string problem, const std::string& of_kind);

 private:
  struct Kind {
    std::size_t met = 0;
    std::size_t last = 0;  // in problems
  };
  std::map<std::string, Kind> kinds_;
};

// How a run ended, for the window's last box and the command's exit status
// alike: the file written and nothing found; the file not written (the
// previous one kept); or the file written and something found, by the run
// (its problems) or by the check of the file it wrote, that Tally will
// refuse or that lost data.
enum class RunOutcome { kClean, kFailed, kFound };
RunOutcome OutcomeOf(const RunReport& report, bool file_check_clean);

}  // namespace tally
