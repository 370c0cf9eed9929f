#pragma once

#include "app/command_table.h"

namespace tally::cli {

// `tallyimport masters`: Master.xml (app/cmd_masters.cpp); its options are
// DatabaseOptions.
CommandHelp MastersHelp();
int RunMasters(const Options& options);

}  // namespace tally::cli
