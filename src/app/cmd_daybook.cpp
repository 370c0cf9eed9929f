/*
 * Turns the command line of the day-book export into a run and its exit status. RunDayBook checks
 * the range, kinds and settings first, and only then opens an ExportSession and hands it to
 * ExportDayBook with a progress display and a file check. KindsOption and RangeOption stand apart
 * so that another command can read the same options the same way.
 */
#include <unistd.h>

#include <iterator>

#include "app/cmd_daybook.h"
#include "app/run_helpers.h"
#include "app/progress.h"
#include "exports/daybook/date_checks.h"
#include "exports/daybook/daybook_run.h"

namespace tally::cli {
namespace {

// The number of kinds in words, for the help.
std::string CountInWords(std::size_t n) {
  constexpr const char* kWords[] = {"no", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
  // The table covers 0 to 9, so 5 gives "five" and 10 falls back to the digits "10".
  return n < std::size(kWords) ? kWords[n] : std::to_string(n);
}

}  // namespace

// Without --only all kinds are chosen; with it the set starts empty and each word adds one.
// Repeating a word only sets the same kind again, and the order of the words is not kept.
DayBookKinds KindsOption(const Options& options) {
  const auto list = options.Get("--only");
  if (!list) return DayBookKinds::All();
  DayBookKinds kinds = DayBookKinds::None();
  std::size_t start = 0;
  for (;;) {
    const auto comma = list->find(',', start);
    // For "sales,receipt" the first comma is at 5, giving "sales", and start becomes 6; no comma
    // follows, so npos as the length takes the rest, "receipt". Spaces are not trimmed, and an
    // empty word between commas is looked up like the others.
    const std::string word = list->substr(start, comma == std::string::npos ? comma : comma - start);
    const DayBookKind* kind = DayBookKindNamed(word);
    if (kind == nullptr)
      throw UsageError("--only takes a comma list of " + KindsListed(&DayBookKind::word, ", ", " and ") +
                       ", not \"" + *list + "\"");
    kinds.Set(kind->kind, true);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return kinds;
}

std::string KindsOptionHelp() {
  return "a comma list of " + KindsListed(&DayBookKind::word, ", ", ", ") + " (default: all " +
         CountInWords(std::size(kDayBookKinds)) + ")";
}

DayRange RangeOption(const Settings& settings, const std::string& from, const std::string& to) {
  try {
    // The window's date rules are used here as well; their refusal is turned into a CommandFailure
    // so that the command ends with the usage status and the same title, text and reason.
    return DayRange::Of(mydate(settings.year_window), from, to);
  } catch (const DatesRefused& e) {
    const DateWarning& w = e.warning();
    throw CommandFailure(kExitUsage, w.title + ": " + w.text + "\n" + w.reason);
  }
}

std::vector<OptionSpec> DayBookOptions() {
  auto specs = DatabaseOptions();
  // The command's own options are put before the shared database options, so the help lists them
  // first.
  specs.insert(specs.begin(),
               {{"--from", "DD/MM/YY", "the first day of the range, as the From box takes it (DD/MM/YYYY too)"},
                {"--to", "DD/MM/YY", "the last day of the range, as the To box takes it (DD/MM/YYYY too)"},
                {"--only", "KINDS",
                 "the voucher kinds to write, " + KindsOptionHelp() + "; they are written in that order"},
                {"--read-each-record", "",
                 "read each voucher's party, lines and sundries with queries of its own (the "
                 "same file, slower from a server; from SQLite the default)"}});
  return specs;
}

CommandHelp DayBookHelp() {
  return {UsageLine("daybook", "", DayBookOptions(), {"--from", "--to"}) + "\n"
          "Reads the source database and writes Transaction.xml: the vouchers of the date\n"
          "range, both days included: the sales bills, the purchase bills, then the\n"
          "receipts, payments and journals, each kind in date order. The dates, DD/MM/YY or\n"
          "DD/MM/YYYY, are checked as the window checks its date boxes (1/4/26 and\n"
          "2026-04-01 are taken too); a date that is not valid, or a To date before the\n"
          "From date, is refused with the reason and what to type, and no file is\n"
          "touched. The file replaces an older one only when it is complete; a range\n"
          "without a voucher is said so. Progress goes to standard error; at the end the\n"
          "vouchers of each kind and every problem met are printed. With Master.xml in\n"
          "the --out folder, the check of the file reads it too, as the window does.\n\n",
          std::string(kRunExitHelp) + "Dates refused are bad usage (2).\n"};
}

int RunDayBook(const Options& options) {
  const auto from = options.Get("--from"), to = options.Get("--to");
  if (!from) throw UsageError("the range needs --from DD/MM/YY, its first day");
  if (!to) throw UsageError("the range needs --to DD/MM/YY, its last day");
  const DayBookKinds kinds = KindsOption(options);
  Settings settings = SettingsFrom(options);
  // Set only when the flag is present, so that otherwise the choice made in the settings stands.
  if (options.Has("--read-each-record")) settings.record_reading = RecordReading::kEachRecord;

  // The dates are refused before the database is opened.
  const DayBookRequest request{RangeOption(settings, *from, *to), kinds};

  ExportSession session(settings);
  // Whether standard error is a terminal is passed on, since it may be redirected to a file.
  TerminalProgress progress(stderr, ::isatty(STDERR_FILENO) != 0);
  const auto check = CheckForRun(RunKind::kDayBook, settings.out_dir);
  const RunReport report = ExportDayBook(session, request, progress, check.get());
  // The progress display is closed, told whether the file was written, before FinishRun takes over
  // the report and gives the exit status.
  progress.Finish(report.written);
  return FinishRun(report, *check);
}

}  // namespace tally::cli
