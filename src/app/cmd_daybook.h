#pragma once

#include <string>
#include <vector>

#include "app/command_table.h"

namespace tally::cli {

// `tallyimport daybook`: Transaction.xml of a date range (app/cmd_daybook.cpp).
std::vector<OptionSpec> DayBookOptions();
CommandHelp DayBookHelp();
int RunDayBook(const Options& options);
// --only: a comma list of kinds; each one named ticks its box.
void TickKinds(const std::string& list, bool (&ticked)[5]);

}  // namespace tally::cli
