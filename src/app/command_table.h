#pragma once

#include <stdexcept>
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

// A command that cannot go on, for a reason other than its command line:
// RunCommand says "tallyimport NAME: " and what() on standard error, and
// the command ends with the status.
class CommandFailure : public std::runtime_error {
 public:
  CommandFailure(int status, const std::string& words) : std::runtime_error(words), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

const std::vector<Command>& Commands();
// The common opening of a command, then its function, then the common end
// of one that failed: the exit status. A CommandFailure, and a database that
// cannot be opened (said as the window says it: what was tried, the driver's
// words, what to do), are said here; UsageError on a command line it cannot
// take, and any other failure, go to the caller.
int RunCommand(const Command& command, const std::vector<std::string>& args);

}  // namespace tally::cli
