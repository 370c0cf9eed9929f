/*
 * Holds what the database commands share at both ends of a run. Before it, SettingsFrom turns the
 * options into settings and CheckForRun makes the checker that reads the file as it is written.
 * After it, FinishRun prints the report, completes that same checker if a file was written, and
 * turns the two results into the exit status.
 */
#include "app/run_helpers.h"

#include <iomanip>
#include <iostream>

#include "dates/year_window.h"
#include "text/more_of_kind.h"

namespace tally::cli {

std::vector<OptionSpec> DatabaseOptions() {
  return {
      {"--connect", "TEXT",
       "ODBC connection text of the source database (default: DSN=Office)"},
      {"--out", "DIR", "folder for the output file (default: the current folder)"},
      {"--db-timeout", "SECONDS",
       "how long the database may take to answer, the connecting included, before the run "
       "ends (default: 120)"},
      {"--year-window", "YEAR",
       "two-digit years fall in the hundred years from YEAR (default: 1950, so 00-49 are "
       "2000-2049 and 50-99 are 1950-1999)"},
      {"--help", "", "show this help"},
  };
}

Settings SettingsFrom(const Options& options) {
  Settings s;
  // An option that was not given leaves the default in Settings untouched. An empty --connect is
  // passed on as it is, while an empty --out is refused.
  if (auto v = options.Get("--connect")) s.connect_text = *v;
  if (auto v = options.Get("--out")) {
    if (v->empty()) throw UsageError("--out needs a folder");
    s.out_dir = *v;
  }
  if (auto v = options.Get("--db-timeout"))
    s.db_timeout = std::chrono::seconds(ParseWholeNumber("--db-timeout", *v, 1, 86400));
  if (auto v = options.Get("--year-window"))
    s.year_window = TwoDigitYearWindow(static_cast<int>(ParseWholeNumber("--year-window", *v, 1, 9899)));
  // The year's upper limit of 9899 makes the last year of the window 9998, so it keeps four
  // digits.
  return s;
}

void PrintReport(std::ostream& out, const RunReport& report) {
  if (report.written) {
    out << "Wrote " << report.file.string() << "\n";
  } else {
    out << "Did not write " << report.file.string() << ": " << report.failure << "\n";
  }
  // What a file holds is worth saying only of a file that was written.
  std::size_t width = 0;
  // The longest label sets the column width, so the numbers line up on the right whatever the
  // labels are.
  for (const auto& c : report.counts) width = std::max(width, c.what.size());
  if (report.written)
    for (const auto& c : report.counts)
      out << "  " << std::left << std::setw(static_cast<int>(width)) << c.what << "  "
          << std::right << std::setw(8) << c.written << "\n";
  if (!report.nothing_found.empty()) out << report.nothing_found << "\n";
  if (report.problems.empty()) {
    // A run that failed has its reason said above; nothing more is clean.
    if (report.written) out << "No problems.\n";
  } else {
    // The heading gives problems_met, which can be larger than the number of lines listed, since a
    // line may stand for more of its kind.
    out << report.problems_met << (report.problems_met == 1 ? " problem:\n" : " problems:\n");
    for (std::size_t i = 0; i < report.problems.size(); ++i) {
      out << "  - " << report.problems[i] << "\n";
      // more_after runs parallel to problems and must have an entry for each one; a zero there
      // prints nothing.
      if (report.more_after[i] > 0) out << "    " << MoreOfKind(report.more_after[i]) << "\n";
    }
  }
}

// A const pointer at namespace scope is private to its source file by default; the extern
// declaration in the header is what lets other files link to this one.
const char* const kRunExitHelp =
    "\nExit status: 0 the file was written and neither the run nor the check of the\n"
    "file found anything; 1 the run failed and the previous file was kept\n"
    "(connection, a query that cannot be run, a column that is not there, the file,\n"
    "the database not answering); 2 bad usage; 3 the file was written, and the run\n"
    "or its check found something that Tally will refuse or that lost data, every\n"
    "such thing listed. Ended by Ctrl-C, SIGTERM or SIGHUP, a run removes its\n"
    "temporary file, keeps the previous file and ends as the signal says.\n";

check::FileKind FileKindOf(RunKind run) {
  // Every kind of run but kMasters counts as transactions, so a new RunKind would land there
  // without a warning.
  return run == RunKind::kMasters ? check::FileKind::kMasters : check::FileKind::kTransactions;
}

std::unique_ptr<check::CheckWhileWriting> CheckForRun(RunKind kind, const std::filesystem::path& folder) {
  const std::filesystem::path master = folder / "Master.xml";
  std::error_code ec;
  // The error_code form does not throw: a missing or unreadable Master.xml just gives false, and
  // the day book is then checked by its own file's rules. A masters run takes those rules even
  // when the folder holds a Master.xml.
  if (kind == RunKind::kDayBook && std::filesystem::is_regular_file(master, ec))
    return std::make_unique<check::CheckWhileWriting>(check::Rules::All(), std::vector{master});
  return std::make_unique<check::CheckWhileWriting>(check::Rules::OwnFile());
}

namespace {

// After a run that wrote its file: what the check of that file found, in
// the run's summary. Gives whether the check found nothing.
bool PrintWrittenFileCheck(std::ostream& out, const RunReport& report, check::CheckWhileWriting& check) {
  // This completes the check, so it must come after the run has finished writing the file.
  const check::WrittenFileCheck c = check::FinishWrittenFileCheck(check, report.file, FileKindOf(report.kind));
  for (const auto& line : c.lines) out << line << "\n";
  return c.clean;
}

}  // namespace

int FinishRun(const RunReport& report, check::CheckWhileWriting& check) {
  PrintReport(std::cout, report);
  // The && skips the check when no file was written, so check_clean is then false and no check
  // lines follow the failure.
  const bool check_clean = report.written && PrintWrittenFileCheck(std::cout, report, check);
  switch (OutcomeOf(report, check_clean)) {
    case RunOutcome::kClean:
      return kExitOk;
    case RunOutcome::kFound:
      return kExitFound;
    case RunOutcome::kFailed:
      // Failure leaves the switch for the last return, which also gives a status for a value that
      // no case names.
      break;
  }
  return kExitFailed;
}

}  // namespace tally::cli
