/*
 * Checks import files for problems and, when asked, compares them with a company in a running
 * Tally. RunCheck settles the files and options first, then the link and company, then scans the
 * files into one check::Check, which gathers the findings across them. The comparison follows the
 * scans because it needs the span of voucher dates they yield. Finish then gives the report that
 * decides both the closing output and the exit status.
 */
#include <filesystem>
#include <iostream>
#include <optional>

#include "app/cmd_check.h"
#include "app/tally_options.h"
#include "import_check/check.h"
#include "import_check/report.h"
#include "platform/paths.h"
#include "tally_send/company_read.h"

namespace tally::cli {

// RunCheck looks these options up by the same literal names, so a renamed option must change in
// both places. The brackets in "[URL]" mark a value that may be left out.
std::vector<OptionSpec> CheckOptions() {
  return {
      {"--master", "FILE", "a master file to check"},
      {"--transactions", "FILE",
       "a transaction file to check"},
      {"--tally", "[URL]",
       "also compare the files with what the company in the Tally server at URL has (default: "
       "http://localhost:9000); only reads from Tally"},
      {"--company", "NAME", "with --tally: the company to compare with (default: the only one open)"},
      {"--timeout", "SECONDS", "with --tally: how long to wait for each of Tally's answers (default: 120)"},
      {"--all", "", "list every problem, each as it is found (without it, the first 20 of each kind)"},
      {"--help", "", "show this help"},
  };
}

// The usage line is built from CheckOptions and follows it, but the limit of 20 and the exit
// statuses are plain text, to be edited by hand when the behaviour changes.
CommandHelp CheckHelp() {
  return {UsageLine("check", "", CheckOptions()) + "\n"
          "Reads Tally import files and lists, before the import, what Tally would reject:\n"
          "vouchers whose debits and credits differ, ledgers and stock items that the\n"
          "vouchers name but no master creates and Tally does not have of its own (and\n"
          "groups, stock groups and units that masters name), masters whose names Tally\n"
          "takes as one, GSTINs of the wrong pattern or check character, and empty names\n"
          "and vouchers without a date or entries. The files are only read. Without\n"
          "either option, Master.xml and Transaction.xml of the current folder are\n"
          "checked, whichever exist. Of each kind of problem the first 20 are listed\n"
          "and the count of the rest; with --all every one, each as it is found.\n\n"
          "With --tally the check also reads from Tally the company's groups, ledgers,\n"
          "units, stock groups, stock items and voucher types, and its vouchers of the\n"
          "files' dates: a name the company has is not missing, a master it has is listed\n"
          "as already in the company, and a voucher it has (same type, number and date)\n"
          "as already in Tally: sending it again would book it twice. Nothing is sent to\n"
          "the company.\n\n",
          "\nExit status: 0 nothing that Tally would reject, 1 problems found (or, with\n"
          "--tally, Tally not reached or no company open), 2 a file that is not a Tally\n"
          "import file, several companies open and none named, or bad usage.\n"};
}

int RunCheck(const Options& options) {

  std::vector<std::filesystem::path> paths;
  for (const char* option : {"--master", "--transactions"})
    if (auto v = options.Get(option)) {
      // An option given with an empty value is refused here, whereas an empty --tally below stands
      // for the default server.
      if (v->empty()) throw UsageError(std::string(option) + " needs a file");
      paths.push_back(platform::PathFromUtf8(*v));
    }
  // The default names are tried only when neither option was given: with --master alone, a
  // Transaction.xml in the folder is not read.
  if (paths.empty()) {
    for (const char* name : {"Master.xml", "Transaction.xml"})
      if (std::filesystem::exists(name)) paths.emplace_back(name);
    if (paths.empty())
      throw UsageError("there is no Master.xml or Transaction.xml in the current folder");
  }

  const auto tally = options.Get("--tally");
  const auto asked = CompanyOption(options);
  if (asked && !tally) throw UsageError("--company needs --tally");
  std::chrono::milliseconds timeout = std::chrono::seconds(120);
  // The upper limit of 86400 seconds is one day, 24 * 3600.
  if (auto v = options.Get("--timeout")) timeout = std::chrono::seconds(ParseWholeNumber("--timeout", *v, 1, 86400));
  // Both are filled together, and only with --tally, so testing link below is enough before
  // *company is read.
  std::optional<TallyLink> link;
  std::optional<std::string> company;
  if (tally) {
    link.emplace(TallyUrl(tally->empty() ? "http://localhost:9000" : *tally), timeout);
    company = CompanyForRun(*link, asked);
  }

  const bool all = options.Has("--all");
  check::ProblemPrinter printer(std::cout);
  // With --all the printer gets each problem as it is found; otherwise the null pointer leaves the
  // listing to the report at the end. The printer is declared first so that it outlives the check.
  check::Check check(tally ? check::Rules::WithCompany() : check::Rules::All(), all ? &printer : nullptr);
  try {
    for (const auto& p : paths) check.Scan(p);
  } catch (const import_file::NotAnImportFile& e) {
    // The first file that is not an import file ends the run as bad usage, with no report and
    // without scanning the files after it.
    std::cerr << "tallyimport check: " << e.what() << "\n";
    return kExitUsage;
  }
  if (link) {
    try {
      check.Compare(sending::ReadCompanyBooks(*link, *company, check.VoucherSpan()));
    } catch (const HttpError& e) {
      std::cerr << "tallyimport check: cannot read what \"" << *company << "\" has from Tally at " << link->url()
                << ": " << e.what() << "\n";
      // A failed comparison also returns before the report, so what the scans found is not summed
      // up; with --all, problems already printed stay on the output.
      return kExitFailed;
    } catch (const TallyRefusal& e) {
      std::cerr << "tallyimport check: " << e.what() << "\n";
      return kExitFailed;
    }
  }
  const check::CheckReport report = check.Finish();
  if (all)
    check::PrintCheckEnd(std::cout, report, report.Total() > 0);
  else
    check::PrintCheckReport(std::cout, report);
  return report.Clean() ? kExitOk : kExitFailed;
}

}  // namespace tally::cli
