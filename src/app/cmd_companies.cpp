/*
 * Asks a running Tally server for its open companies and prints their names. RunCompanies settles
 * the address and timeout, makes one request through TallyLink, and turns each outcome into output
 * and an exit status. Names go to standard output and failures to standard error, so a script can
 * read the list as it is.
 */
#include <iostream>

#include "app/cmd_companies.h"
#include "app/tally_options.h"
#include "tally_link/link.h"

namespace tally::cli {

std::vector<OptionSpec> CompaniesOptions() {
  return {
      {"--url", "URL", "the Tally server (default: http://localhost:9000; without a port, 9000)"},
      {"--timeout", "SECONDS", "how long to wait for Tally's answer (default: 30)"},
      {"--help", "", "show this help"},
  };
}

CommandHelp CompaniesHelp() {
  return {UsageLine("companies", "", CompaniesOptions()) + "\n"
          "Asks a running Tally server which companies it has open and lists them, one\n"
          "per line. Name one of them with --company to `send`, `push` and\n"
          "`check --tally`.\n\n",
          "\nExit status: 0 companies listed, 1 no company open or Tally not reached,\n"
          "2 bad usage.\n"};
}

int RunCompanies(const Options& options) {
  const std::string url = TallyUrlOption(options, "http://localhost:9000");
  std::chrono::milliseconds timeout = std::chrono::seconds(30);
  if (auto v = options.Get("--timeout")) timeout = std::chrono::seconds(ParseWholeNumber("--timeout", *v, 1, 86400));
  TallyLink link(url, timeout);
  std::vector<std::string> loaded;
  try {
    loaded = link.Companies();
  } catch (const HttpError& e) {
    // When the request cannot have arrived, the server counts as unreachable and the message says
    // so; otherwise Tally may have received it, and only the failed question is reported.
    if (!e.may_have_arrived())
      std::cerr << "tallyimport companies: " << UnreachableTally(url) << "\n(" << e.what() << ")\n";
    else
      std::cerr << "tallyimport companies: cannot ask Tally at " << url << " which companies are open: "
                << e.what() << "\n";
    return kExitFailed;
  } catch (const TallyRefusal& e) {
    std::cerr << "tallyimport companies: " << e.what() << "\n";
    return kExitFailed;
  }
  // An answer without companies counts as a failure, so a script can rely on at least one name
  // when the status is kExitOk.
  if (loaded.empty()) {
    std::cerr << "tallyimport companies: " << kNoCompanyOpen << "\n";
    return kExitFailed;
  }
  for (const auto& name : loaded) std::cout << name << "\n";
  return kExitOk;
}

}  // namespace tally::cli
