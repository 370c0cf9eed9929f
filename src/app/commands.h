#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/options.h"
#include "exports/run_report.h"
#include "import_check/report.h"
#include "exports/session.h"
#include "spreadsheet_push/push.h"
#include "tally_link/link.h"

namespace tally::cli {

// Exit statuses of every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
// A masters or day-book run that wrote its file, and found in the run or in
// the check of the file something that Tally will refuse or that lost data.
inline constexpr int kExitFound = 3;
// The exit status lines of the masters and day-book runs' help.
extern const char* const kRunExitHelp;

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

// The options that every command reading the database takes.
std::vector<OptionSpec> DatabaseOptions();
// Settings from those options, over the defaults.
Settings SettingsFrom(const Options& options);

// The end of a run on the terminal: what was written, and every problem.
void PrintReport(std::ostream& out, const RunReport& report);

// Opens the database for a run command; says why on standard error and gives
// nothing when it cannot.
std::unique_ptr<ExportSession> OpenSession(const Settings& settings);
// The check of the file a run is about to write, made while it is written
// (hand it to the run as its output's reader). After a day-book run with
// Master.xml in its folder, the two files are checked together, as the
// window checks them: a ledger that Master.xml creates is not missing, one
// that neither file creates is.
std::unique_ptr<check::CheckWhileWriting> CheckForRun(RunKind kind, const std::filesystem::path& folder);
// Ends a run command: the report, the check of the file it wrote, and the
// exit status (0, 1 or 3, as OutcomeOf says).
int FinishRun(const RunReport& report, check::CheckWhileWriting& check);
// The kind of import file a run writes.
check::FileKind FileKindOf(RunKind run);
// After a run that wrote its file: what the check of that file found, in
// the run's summary. Gives whether the check found nothing.
bool PrintWrittenFileCheck(std::ostream& out, const RunReport& report, check::CheckWhileWriting& check);

CommandHelp MastersHelp();
int RunMasters(const Options& options);
std::vector<OptionSpec> CompaniesOptions();
CommandHelp CompaniesHelp();
int RunCompanies(const Options& options);

// The URL of a Tally server as the requests take it: a URL without a port is
// Tally's own port 9000 ("127.0.0.1" and "http://127.0.0.1/" go to port
// 9000, not HTTP's 80), and one without a scheme is http. An https URL
// without a port keeps https's own.
std::string TallyUrl(const std::string& given);
// The --url option's value, or the default, through TallyUrl; UsageError
// when it is empty.
std::string TallyUrlOption(const Options& options, const std::string& fallback);
// What is said of a Tally server that cannot be reached, on the command line
// and in the windows alike: "The Tally server at URL cannot be reached. Is
// Tally running with its HTTP port 9000 on?" (the port the URL names).
std::string UnreachableTally(const std::string& url);

// The --company option's value; UsageError when it is empty.
std::optional<std::string> CompanyOption(const Options& options);
// The company a run that talks with Tally is for: the one asked for, or the
// only one Tally has open, named on standard output. When there is none to
// use, says why on standard error, sets status (1 none open or Tally not
// reached, 2 several open or the one asked for is not) and gives nothing.
std::optional<std::string> CompanyForRun(TallyLink& link, const std::optional<std::string>& asked,
                                         const std::string& command, int& status);
std::vector<OptionSpec> CheckOptions();
CommandHelp CheckHelp();
int RunCheck(const Options& options);
std::vector<OptionSpec> SendOptions();
CommandHelp SendHelp();
int RunSend(const Options& options);
std::vector<OptionSpec> DayBookOptions();
CommandHelp DayBookHelp();
int RunDayBook(const Options& options);

// `tallyimport reconcile` (app/cmd_reconcile.cpp).
std::vector<OptionSpec> ReconcileOptions();
CommandHelp ReconcileHelp();
int RunReconcile(const Options& options);
// --only: a comma list of kinds; each one named ticks its box.
void TickKinds(const std::string& list, bool (&ticked)[5]);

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
