#pragma once

#include <vector>

#include "app/command_table.h"

namespace tally::cli {

// `tallyimport companies`: the companies a running Tally has open
// (app/cmd_companies.cpp).
std::vector<OptionSpec> CompaniesOptions();
CommandHelp CompaniesHelp();
int RunCompanies(const Options& options);

}  // namespace tally::cli
