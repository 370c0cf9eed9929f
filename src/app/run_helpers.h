#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <vector>

#include "app/command_table.h"
#include "app/options.h"
#include "exports/run_report.h"
#include "exports/session.h"
#include "import_check/report.h"

// What the commands that read the database share: their options and the
// end of a run (its report, the check of the file it wrote, the exit
// status). A database that cannot be opened is said by RunCommand.
namespace tally::cli {

// The exit status lines of the masters and day-book runs' help.
extern const char* const kRunExitHelp;

// The options that every command reading the database takes.
std::vector<OptionSpec> DatabaseOptions();
// Settings from those options, over the defaults.
Settings SettingsFrom(const Options& options);

// The end of a run on the terminal: what was written, and every problem.
void PrintReport(std::ostream& out, const RunReport& report);

// The check of the file a run is about to write, made while it is written
// (hand it to the run as its output's reader). After a day-book run with
// Master.xml in its folder, the two files are checked together, as the
// window checks them: a ledger that Master.xml creates is not missing, one
// that neither file creates is.
std::unique_ptr<check::CheckWhileWriting> CheckForRun(RunKind kind, const std::filesystem::path& folder);
// Ends a run command: the report, the check of the file it wrote, and the
// exit status (0, 1 or 3, as OutcomeOf says).
int FinishRun(const RunReport& report, check::CheckWhileWriting& check);
// The kind of import file a run writes.
check::FileKind FileKindOf(RunKind run);

}  // namespace tally::cli
