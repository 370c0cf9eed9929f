#include <unistd.h>

#include <iostream>

#include "app/commands.h"
#include "app/progress.h"
#include "exports/masters/master_run.h"

namespace tally::cli {

int RunMasters(const std::vector<std::string>& args) {
  const auto specs = DatabaseOptions();
  const Options options(specs, args);
  if (options.Has("--help")) {
    std::cout << "Usage: tallyimport masters [--connect TEXT] [--out DIR]\n\n"
                 "Reads the source database and writes Master.xml: the account groups of the\n"
                 "customer types, one ledger per customer and the ledgers Discount, Sales and\n"
                 "Purchase, the units, the stock groups and the stock items. The file replaces an\n"
                 "older one only when it is complete. Progress goes to standard error; at the end\n"
                 "the counts and every problem met are printed.\n\n"
                 "Options:\n"
              << OptionHelp(specs) << kRunExitHelp;
    return kExitOk;
  }
  if (!options.positional().empty())
    throw UsageError("masters takes no argument: " + options.positional().front());
  const Settings settings = SettingsFrom(options);

  const auto session = OpenSession(settings);
  if (!session) return kExitFailed;
  TerminalProgress progress(stderr, ::isatty(STDERR_FILENO) != 0);
  const RunReport report = ExportMasters(*session, progress);
  progress.Finish();
  return FinishRun(report);
}

}  // namespace tally::cli
