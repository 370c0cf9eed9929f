/*
 * Picks a mode from the first argument, runs it and returns its exit status. The checks run in a
 * fixed order: the workbook helper, --version, the window where it is built in, help, then the
 * command table. The window and command calls are wrapped alike: a UsageError gives status 2 and
 * another std::exception gives 1, with the message on standard error.
 */
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/cmd_push.h"
#include "app/command_table.h"
#include "spreadsheet_push/helper_process.h"
#include "spreadsheet_push/workbook.h"
#include "xml_output/temporary_files.h"
#ifdef TALLY_WITH_WINDOWS
#include "app/window/push_window.h"
#include "app/window/window_command.h"
#endif

namespace {

void PrintUsage(std::ostream& out) {
  out << "Usage: tallyimport COMMAND [OPTIONS]\n\n"
         "Carries a billing and accounting database into Tally as XML import files.\n\n"
         "Commands:\n";
  for (const auto& c : tally::cli::Commands()) {
    std::string name = c.name;
    // Pads the name to 12 characters, so that after the two leading spaces the summary starts at
    // column 14, the indent given to WrapAt. A name longer than 12 would be cut.
    name.resize(12, ' ');
    out << "  " << name << tally::cli::WrapAt(14, c.summary);
  }
  out << "\n`tallyimport COMMAND --help` tells more of each command; `tallyimport --version`\n"
         "prints the version. The manual page is tallyimport(1).\n";
#ifdef TALLY_WITH_WINDOWS
  out << "\n" << tally::window::WindowUsage();
#endif
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tally::cli;
  std::vector<std::string> args(argv + 1, argv + argc);
  // This program started by itself as a helper (spreadsheet_push/helper_process.h).
  if (!args.empty() && args[0] == tally::kReadWorkbookCommand)
    return tally::ServeWorkbookReading({args.begin() + 1, args.end()});
#if defined(__linux__)
  tally::SetHelperProgram("/proc/self/exe");
#endif
  // Ctrl-C, a shutdown or a closed terminal leaves no half-written file.
  tally::RemoveTemporaryFilesOnSignals();
  // Must come before the window branch, which would otherwise take --version as one of its own
  // options.
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << "tallyimport " TALLY_VERSION "\n";
    return kExitOk;
  }
#ifdef TALLY_WITH_WINDOWS
  run_push_window = tally::window::RunPushWindow;
#endif
#ifdef TALLY_WITH_WINDOWS
  // No command, only options: the export window.
  if (args.empty() || (args[0].starts_with("-") && args[0] != "--help" && args[0] != "-h")) {
    // UsageError derives from std::runtime_error, so its handler has to stay ahead of the one for
    // std::exception, or bad usage would end with status 1.
    try {
      return tally::window::RunExportWindow(args, argv[0]);
    } catch (const UsageError& e) {
      std::cerr << "tallyimport: " << e.what() << "\nTry `tallyimport --help`.\n";
      return kExitUsage;
    } catch (const std::exception& e) {
      std::cerr << "tallyimport: " << e.what() << "\n";
      return kExitFailed;
    }
  }
#endif
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    // Help that was asked for goes to standard output with status 0. A missing command is bad
    // usage, so the same text goes to standard error with status 2.
    PrintUsage(args.empty() ? std::cerr : std::cout);
    return args.empty() ? kExitUsage : kExitOk;
  }
  for (const auto& c : Commands()) {
    if (args[0] != c.name) continue;
    try {
      return RunCommand(c, std::vector<std::string>(args.begin() + 1, args.end()));
    } catch (const UsageError& e) {
      std::cerr << "tallyimport " << c.name << ": " << e.what() << "\n"
                << "Try `tallyimport " << c.name << " --help`.\n";
      return kExitUsage;
    } catch (const std::exception& e) {
      std::cerr << "tallyimport " << c.name << ": " << e.what() << "\n";
      return kExitFailed;
    }
  }
  std::cerr << "tallyimport: unknown command " << args[0] << "\n";
  PrintUsage(std::cerr);
  return kExitUsage;
}
