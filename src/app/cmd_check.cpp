#include <filesystem>
#include <iostream>

#include "app/commands.h"
#include "import_check/check.h"
#include "import_check/report.h"

namespace tally::cli {

bool PrintWrittenFileCheck(std::ostream& out, const std::filesystem::path& file,
                           const std::string& check_option) {
  const check::WrittenFileCheck c = check::CheckWrittenFile(file, check_option);
  for (const auto& line : c.lines) out << line << "\n";
  return c.clean;
}

int RunCheck(const std::vector<std::string>& args) {
  const std::vector<OptionSpec> specs = {
      {"--master", "FILE", "a master file to check"},
      {"--transactions", "FILE",
       "a transaction file to check"},
      {"--help", "", "show this help"},
  };
  const Options options(specs, args);
  if (options.Has("--help")) {
    std::cout << "Usage: tallyimport check [--master FILE] [--transactions FILE]\n\n"
                 "Reads Tally import files and lists, before the import, what Tally would reject:\n"
                 "vouchers whose debits and credits differ, ledgers and stock items that the\n"
                 "vouchers name but no master creates and Tally does not have of its own (and\n"
                 "groups, stock groups and units that masters name), masters whose names Tally\n"
                 "takes as one, GSTINs of the wrong pattern or check character, and empty names\n"
                 "and vouchers without a date or entries. The files are only read. Without\n"
                 "either option, Master.xml and Transaction.xml of the current folder are\n"
                 "checked, whichever exist.\n\n"
                 "Options:\n"
              << OptionHelp(specs)
              << "\nExit status: 0 nothing that Tally would reject, 1 problems found, 2 a file\n"
                 "that is not a Tally import file, or bad usage.\n";
    return kExitOk;
  }
  if (!options.positional().empty())
    throw UsageError("check takes no argument: " + options.positional().front() +
                     " (name files with --master and --transactions)");

  std::vector<std::filesystem::path> paths;
  for (const char* option : {"--master", "--transactions"})
    if (auto v = options.Get(option)) {
      if (v->empty()) throw UsageError(std::string(option) + " needs a file");
      paths.emplace_back(*v);
    }
  if (paths.empty()) {
    for (const char* name : {"Master.xml", "Transaction.xml"})
      if (std::filesystem::exists(name)) paths.emplace_back(name);
    if (paths.empty())
      throw UsageError("there is no Master.xml or Transaction.xml in the current folder");
  }

  check::Check check;
  try {
    for (const auto& p : paths) check.Scan(p);
  } catch (const check::NotAnImportFile& e) {
    std::cerr << "tallyimport check: " << e.what() << "\n";
    return kExitUsage;
  }
  const check::CheckReport report = check.Finish();
  check::PrintCheckReport(std::cout, report);
  return report.Clean() ? kExitOk : kExitFailed;
}

}  // namespace tally::cli
