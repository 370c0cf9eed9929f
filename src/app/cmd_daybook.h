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
// The range of the --from and --to texts, their two-digit years through the
// settings' window. Dates refused are a CommandFailure of bad usage (2):
// "Invalid Date: Please enter a valid date from." and the reason.
DayRange RangeOption(const Settings& settings, const std::string& from, const std::string& to);

}  // namespace tally::cli
