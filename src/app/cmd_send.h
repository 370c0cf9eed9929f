#pragma once

#include <vector>

#include "app/command_table.h"

namespace tally::cli {

// `tallyimport send`: an import file to a running Tally (app/cmd_send.cpp).
std::vector<OptionSpec> SendOptions();
CommandHelp SendHelp();
int RunSend(const Options& options);

}  // namespace tally::cli
