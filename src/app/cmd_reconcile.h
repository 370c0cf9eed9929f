#pragma once

#include <vector>

#include "app/command_table.h"

namespace tally::cli {

// `tallyimport reconcile` (app/cmd_reconcile.cpp).
std::vector<OptionSpec> ReconcileOptions();
CommandHelp ReconcileHelp();
int RunReconcile(const Options& options);

}  // namespace tally::cli
