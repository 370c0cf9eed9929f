/*
 * Holds the table of commands and runs one of them. RunCommand reads the arguments against the
 * command's own option list, answers --help, refuses arguments the command does not take, then
 * calls its function through the table and turns two kinds of failure into a message and a status.
 */
#include "app/command_table.h"

#include <iostream>

#include "app/cmd_check.h"
#include "app/cmd_companies.h"
#include "app/cmd_daybook.h"
#include "app/cmd_masters.h"
#include "app/cmd_push.h"
#include "app/cmd_reconcile.h"
#include "app/cmd_send.h"
#include "app/run_helpers.h"
#include "exports/session.h"

namespace tally::cli {

// The table is built on the first call and lives until the program ends, so references into it
// stay valid.
const std::vector<Command>& Commands() {
  // In the order of the work: the files written, checked, sent; the push.
  static const std::vector<Command> commands = {
      {"masters", "write Master.xml: account groups, ledgers, units, stock groups and items",
       DatabaseOptions, MastersHelp, "", RunMasters},
      {"daybook", "write Transaction.xml: the invoices and vouchers of a date range",
       DayBookOptions, DayBookHelp, "", RunDayBook},
      {"check", "check Master.xml and Transaction.xml for what Tally would reject", CheckOptions,
       CheckHelp, " (name files with --master and --transactions)", RunCheck},
      {"send", "send an import file to a running Tally server and report what it took",
       SendOptions, SendHelp, nullptr, RunSend},
      {"companies", "list the companies a running Tally server has open", CompaniesOptions,
       CompaniesHelp, "", RunCompanies},
      {"push", "send the rows of a workbook to a running Tally server as stock items",
       PushOptions, PushHelp, nullptr, RunPush},
      {"reconcile", "compare the company's vouchers in Tally with the database, voucher by voucher",
       ReconcileOptions, ReconcileHelp, "", RunReconcile},
  };
  return commands;
}

int RunCommand(const Command& command, const std::vector<std::string>& args) {
  const std::vector<OptionSpec> specs = command.options();
  const Options options(specs, args);
  // Help comes before the argument check, so --help is answered even beside an argument the
  // command would refuse.
  if (options.Has("--help")) {
    const CommandHelp help = command.help();
    std::cout << help.head << "Options:\n" << OptionHelp(specs) << help.tail;
    return kExitOk;
  }
  // An empty note still refuses arguments; only nullptr lets them through. For `check x` the
  // message is "check takes no argument: x (name files with --master and --transactions)".
  if (command.no_argument_note != nullptr && !options.positional().empty())
    throw UsageError(std::string(command.name) + " takes no argument: " +
                     options.positional().front() + command.no_argument_note);
  try {
    return command.run(options);
  } catch (const CommandFailure& e) {
    std::cerr << "tallyimport " << command.name << ": " << e.what() << "\n";
    return e.status();
  } catch (const DatabaseOpenError& e) {
    const OpenFailure& f = e.failure();
    std::cerr << "tallyimport: cannot open the database (" << f.tried << "): " << f.driver << "\n"
              << f.advice << "\n";
    return kExitFailed;
  }
}

}  // namespace tally::cli
