#pragma once

#include <ostream>
#include <vector>

#include "app/command_table.h"
#include "spreadsheet_push/push.h"

namespace tally::cli {

// `tallyimport push`: the spreadsheet push (app/cmd_push.cpp).
std::vector<OptionSpec> PushOptions();
CommandHelp PushHelp();
int RunPush(const Options& options);
PushSettings PushSettingsFrom(const Options& options);
void PrintPushedRow(std::ostream& out, const PushedRow& row);
void PrintPushEnd(std::ostream& out, const PushSettings& settings, const PushReport& report);
// Opens the spreadsheet push window for `push --window`; set by the program
// when it is built with windows.
extern int (*run_push_window)(const PushSettings& settings);

}  // namespace tally::cli
