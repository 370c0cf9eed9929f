#pragma once

#include <string>
#include <vector>

#include "app/options.h"

namespace tally::cli {

// Exit statuses of every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
// A masters or day-book run that wrote its file, and found in the run or in
// the check of the file something that Tally will refuse or that lost data.
inline constexpr int kExitFound = 3;

// A command's --help: the usage and what it does, then its options, then
// what follows them (the exit statuses).
struct CommandHelp {
  std::string head;  // up to the "Options:" line
  std::string tail;
};

// One command of the program: `tallyimport NAME ...`. Every command opens
// alike (RunCommand): its options read, --help answered, arguments it does
// not take refused; then its function runs with the options.
struct Command {
  const char* name;
  const char* summary;
  std::vector<OptionSpec> (*options)();
  CommandHelp (*help)();
  // Said after "NAME takes no argument: ARG" of a command that takes none;
  // nullptr when the command's function reads its arguments itself.
  const char* no_argument_note;
  int (*run)(const Options& options);
};

const std::vector<Command>& Commands();
// The common opening of a command, then its function: the exit status.
// UsageError on a command line it cannot take.
int RunCommand(const Command& command, const std::vector<std::string>& args);

}  // namespace tally::cli
