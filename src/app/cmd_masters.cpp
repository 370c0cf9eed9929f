/*
 * Turns the command line into settings, runs the masters export and makes an exit status from its
 * report. The progress display and the check are made before ExportMasters because it takes both,
 * and the progress is finished before FinishRun gets the report.
 */
#include <unistd.h>

#include <iostream>

#include "app/cmd_masters.h"
#include "app/run_helpers.h"
#include "app/progress.h"
#include "exports/masters/master_run.h"

namespace tally::cli {

CommandHelp MastersHelp() {
  return {UsageLine("masters", "", DatabaseOptions()) + "\n"
          "Reads the source database and writes Master.xml: the account groups of the\n"
          "customer types, one ledger per customer and the ledgers Discount, Sales and\n"
          "Purchase, the units, the stock groups and the stock items. The file replaces an\n"
          "older one only when it is complete. Progress goes to standard error; at the end\n"
          "the counts and every problem met are printed.\n\n",
          kRunExitHelp};
}

int RunMasters(const Options& options) {
  const Settings settings = SettingsFrom(options);

  ExportSession session(settings);
  TerminalProgress progress(stderr, ::isatty(STDERR_FILENO) != 0);
  // ExportMasters borrows the check as a bare pointer and FinishRun uses it again afterwards, so
  // the owner stays here until the return.
  const auto check = CheckForRun(RunKind::kMasters, settings.out_dir);
  const RunReport report = ExportMasters(session, progress, check.get());
  progress.Finish(report.written);
  return FinishRun(report, *check);
}

}  // namespace tally::cli
