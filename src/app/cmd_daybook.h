#pragma once

#include <string>
#include <vector>

#include "app/command_table.h"
#include "exports/daybook/daybook_run.h"

namespace tally::cli {

// `tallyimport daybook`: Transaction.xml of a date range (app/cmd_daybook.cpp).
std::vector<OptionSpec> DayBookOptions();
CommandHelp DayBookHelp();
int RunDayBook(const Options& options);

// What the day-book run and reconcile read alike from their options.
// --only: the kinds its comma list of their words names; all of them without
// it. UsageError for a word that names none.
DayBookKinds KindsOption(const Options& options);
// "a comma list of sales, purchase, receipt, payment, journal (default: all
// five)": what --only takes, in its help.
std::string KindsOptionHelp();
// Says on standard error, as the command, why its dates were refused;
// gives the exit status of bad usage.
int DatesRefusedExit(const std::string& command, const DateWarning& warning);

}  // namespace tally::cli
