#include <iostream>

#include "app/commands.h"
#include "tally_link/link.h"

namespace tally::cli {

std::optional<std::string> CompanyForRun(TallyLink& link, const std::optional<std::string>& asked,
                                         const std::string& command, int& status) {
  std::vector<std::string> loaded;
  try {
    loaded = link.Companies();
  } catch (const HttpError& e) {
    std::cerr << "tallyimport " << command << ": cannot ask Tally at " << link.url()
              << " which companies are open: " << e.what() << "\n";
    status = kExitFailed;
    return std::nullopt;
  } catch (const TallyRefusal& e) {
    std::cerr << "tallyimport " << command << ": " << e.what() << "\n";
    status = kExitFailed;
    return std::nullopt;
  }
  const CompanyChoice choice = ChooseCompany(loaded, asked);
  if (choice.status != 0) {
    std::cerr << "tallyimport " << command << ": " << choice.message << "\n";
    status = choice.status;
    return std::nullopt;
  }
  std::cout << "Company: " << choice.company
            << (asked ? "" : " (the only company open in Tally)") << "\n";
  return choice.company;
}

std::optional<std::string> CompanyOption(const Options& options) {
  auto v = options.Get("--company");
  if (v && v->empty()) throw UsageError("--company needs the name of a company");
  return v;
}

std::vector<OptionSpec> CompaniesOptions() {
  return {
      {"--url", "URL", "the Tally server (default: http://localhost:9000)"},
      {"--timeout", "SECONDS", "how long to wait for Tally's answer (default: 30)"},
      {"--help", "", "show this help"},
  };
}

CommandHelp CompaniesHelp() {
  return {"Usage: tallyimport companies [--url URL] [--timeout SECONDS]\n\n"
          "Asks a running Tally server which companies it has open and lists them, one\n"
          "per line. Name one of them with --company to `send`, `push` and\n"
          "`check --tally`.\n\n",
          "\nExit status: 0 companies listed, 1 no company open or Tally not reached,\n"
          "2 bad usage.\n"};
}

int RunCompanies(const Options& options) {
  std::string url = "http://localhost:9000";
  if (auto v = options.Get("--url")) {
    if (v->empty()) throw UsageError("--url needs a URL");
    url = *v;
  }
  std::chrono::milliseconds timeout = std::chrono::seconds(30);
  if (auto v = options.Get("--timeout")) timeout = std::chrono::seconds(ParseWholeNumber("--timeout", *v, 1, 86400));
  TallyLink link(url, timeout);
  std::vector<std::string> loaded;
  try {
    loaded = link.Companies();
  } catch (const HttpError& e) {
    std::cerr << "tallyimport companies: cannot reach Tally at " << url << ": " << e.what() << "\n";
    return kExitFailed;
  } catch (const TallyRefusal& e) {
    std::cerr << "tallyimport companies: " << e.what() << "\n";
    return kExitFailed;
  }
  if (loaded.empty()) {
    std::cerr << "tallyimport companies: " << kNoCompanyOpen << "\n";
    return kExitFailed;
  }
  for (const auto& name : loaded) std::cout << name << "\n";
  return kExitOk;
}

}  // namespace tally::cli
