#pragma once

#include <vector>

#include "app/command_table.h"

namespace tally::cli {

// `tallyimport check`: the check of import files (app/cmd_check.cpp).
std::vector<OptionSpec> CheckOptions();
CommandHelp CheckHelp();
int RunCheck(const Options& options);

}  // namespace tally::cli
