#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tally {

// Work that may crash the process doing it (a reader of damaged files) is
// done by a helper process: the program itself, started again with a hidden
// sub-command and its arguments, which writes what it found to its
// standard output and exits. A fresh program, not a copy of this one: none
// of the parent's threads, locks or open files go with it.

// Which program the helpers run: the program itself, set once by its main
// (OwnProgram()). Empty while none is set; the work is then done in the
// calling process.
void SetHelperProgram(std::filesystem::path program);
const std::filesystem::path& HelperProgram();

// The running program's own file: /proc/self/exe on Linux, the module's
// file on Windows; empty where it cannot be told.
std::filesystem::path OwnProgram();

// How a helper ended.
struct HelperOutcome {
  bool started = false;    // it could be started at all
  bool succeeded = false;  // it exited with status 0
  std::string output;      // all it wrote to its standard output
};

// Runs the helper program with these arguments (after its own name, each
// in UTF-8) and waits for it to end. Its standard input and error are
// /dev/null (NUL on Windows): what a crashing helper would print is not the
// user's to see.
HelperOutcome RunHelper(const std::vector<std::string>& args);

// Writes all of text to the standard output, for a helper to hand over what
// it found; false when it could not.
bool WriteToStandardOutput(const std::string& text) noexcept;

}  // namespace tally
