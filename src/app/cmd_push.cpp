/*
 * Sends the rows of a workbook to a Tally server as stock items and reports on each. RunPush turns
 * the options into PushSettings, then either hands them to the push window or calls PushWorkbook,
 * whose callback prints a line per row. A reason for stopping early goes to standard error, the
 * summary to standard output, and the exit status comes from the report, or from the window's
 * function when that ran.
 */
#include <iostream>

#include "app/cmd_push.h"
#include "app/tally_options.h"
#include "spreadsheet_push/push.h"

namespace tally::cli {

int (*run_push_window)(const PushSettings& settings) = nullptr;

std::vector<OptionSpec> PushOptions() {
  // The help takes its defaults from a freshly made PushSettings, which is also where
  // PushSettingsFrom starts, so the two agree. The cast to seconds drops fractions: a default of
  // 1500 ms would be shown as 1.
  const PushSettings defaults;
  return {
      {"--url", "URL", "the Tally server (default: " + defaults.url + "; without a port, 9000)"},
      {"--timeout", "SECONDS",
       "how long to wait for the server's answer to each row (default: " +
           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(defaults.timeout).count()) +
           ")"},
      {"--company", "NAME",
       "the company in Tally that takes the items (default: the company active in Tally)"},
      {"--window", "", "show the push in the spreadsheet push window"},
      {"--help", "", "show this help"},
  };
}

PushSettings PushSettingsFrom(const Options& options) {
  PushSettings s;
  if (options.positional().size() > 1)
    throw UsageError("push takes one workbook, not " + std::to_string(options.positional().size()));
  // Without an argument the workbook keeps the default of PushSettings; an empty argument is
  // refused and does not fall back to it.
  if (!options.positional().empty()) {
    if (options.positional().front().empty()) throw UsageError("the workbook's name is empty");
    s.workbook = options.positional().front();
  }
  s.url = TallyUrlOption(options, s.url);
  if (auto v = options.Get("--timeout"))
    s.timeout = std::chrono::seconds(ParseWholeNumber("--timeout", *v, 1, 3600));
  if (auto v = options.Get("--company")) {
    if (v->empty()) throw UsageError("--company needs the name of a company");
    s.company = *v;
  }
  return s;
}

void PrintPushedRow(std::ostream& out, const PushedRow& row) {
  // The flush brings each line out at once, even when standard output is a pipe or a file and
  // would otherwise be buffered.
  out << PushedRowText(row) << "\n" << std::flush;
}

void PrintPushEnd(std::ostream& out, const PushSettings& settings, const PushReport& report) {
  out << PushSummary(settings, report) << "\n";
  // The list of row numbers follows only when something failed, as in "Failed rows: 7 12".
  if (report.failed() == 0) return;
  out << "Failed rows:";
  for (const auto& r : report.rows)
    if (!r.accepted) out << " " << r.row;
  out << "\n";
}

CommandHelp PushHelp() {
  return {UsageLine("push", "[WORKBOOK]", PushOptions()) + "\n"
          "Reads rows 2 to 50 of the first sheet of the workbook WORKBOOK (default:\n"
          "import_ITEM.xls in the current folder) and sends each row to the Tally server\n"
          "as one stock item: column 1 its name, 2 its stock group, 3 its base unit.\n"
          "Each row waits for the server's answer; one line per row tells what the\n"
          "server answered, and a summary ends the list.\n\n"
          "The workbook is .xls, .xlsx, .ods or .csv (UTF-8; commas, semicolons or tabs),\n"
          "told by its content. A formula cell gives its stored result; a row whose\n"
          "item cells hold an error value (#DIV/0!), or that has no name while its other\n"
          "cells are filled in (\"Row 7: no name\"), is not sent and counts as failed. A\n"
          "row whose three cells are all empty is skipped, and rows after 50 that hold\n"
          "data are listed as not sent.\n\n",
          "\nExit status: 0 every row was accepted, 1 a row failed or the push stopped\n"
          "(workbook, server), 2 bad usage.\n"};
}

int RunPush(const Options& options) {
  const PushSettings settings = PushSettingsFrom(options);
  if (options.Has("--window")) {
    // The pointer stays null unless the program sets it, and calling it then would be undefined,
    // so the option is refused first.
    if (run_push_window == nullptr) throw UsageError("this tallyimport was built without windows");
    return run_push_window(settings);
  }
  const PushReport report =
      PushWorkbook(settings, [](const PushedRow& row) { PrintPushedRow(std::cout, row); });
  // Both messages go to standard error and neither ends the function: the summary of the rows
  // handled so far is still printed.
  if (report.unreachable)
    std::cerr << "tallyimport push: " << UnreachableTally(settings.url) << "\n(" << report.failure << ")\n";
  else if (!report.complete())
    std::cerr << "tallyimport push: " << report.failure << "\n";
  PrintPushEnd(std::cout, settings, report);
  return report.all_accepted() ? kExitOk : kExitFailed;
}

}  // namespace tally::cli
