// The reconcile benchmark: loads the day-book file of a database into the
// Tally stand-in of the tests (on loopback, in this process), then times
// `tallyimport reconcile` of the same range against what it is made of: the
// day-book run of the range and the company's monthly collection exports
// with the fields it compares. Prints the seconds of each, their ratio, and
// the peak memory of the reconcile run. Not a test: nothing is asserted.
//
//   reconcile_bench --connect TEXT --from 01/04/25 --to 31/03/26 --program build/src/app/tallyimport

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "dates/date_span.h"
#include "import_file/import_file.h"
#include "tally_send/send.h"
#include "tally_link/tally_standin.h"
#include "tally_link/voucher_details.h"

namespace {

using Clock = std::chrono::steady_clock;

// The ledgers and stock items the file names, and the span of its days.
struct Names final : tally::import_file::ImportSink {
  std::set<std::string> ledgers, items;
  std::optional<tally::DateSpan> span;
  std::size_t vouchers = 0;
  void OnMaster(tally::import_file::Master&&) override {}
  void OnVoucher(tally::import_file::Voucher&& v) override {
    ++vouchers;
    tally::Widen(span, v.date);
    for (const auto& r : v.references)
      (r.kind == tally::import_file::MasterKind::kLedger ? ledgers : items).insert(r.name.text);
  }
};

struct ChildRun {
  int status = -1;
  double seconds = 0;
  long peak_kb = 0;  // the most resident memory it took
};

// Runs the program with the arguments, its output dropped, and watches it.
ChildRun RunChild(const std::vector<std::string>& args) {
  std::fflush(stdout);
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  ChildRun r;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r")) {
      char line[256];
      while (std::fgets(line, sizeof line, f) != nullptr)
        if (std::sscanf(line, "VmHWM: %ld", &r.peak_kb) == 1) break;
      std::fclose(f);
    }
    usleep(5000);
  }
  r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  std::string connect, from = "01/04/25", to = "31/03/26", program;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--connect") connect = argv[i + 1];
    if (a == "--from") from = argv[i + 1];
    if (a == "--to") to = argv[i + 1];
    if (a == "--program") program = argv[i + 1];
  }
  if (connect.empty() || program.empty()) {
    std::cerr << "usage: reconcile_bench --connect TEXT --program tallyimport [--from DD/MM/YY --to DD/MM/YY]\n";
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("reconcile-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const ChildRun daybook =
      RunChild({program, "daybook", "--from", from, "--to", to, "--connect", connect, "--out", dir.string()});
  const std::string file = (dir / "Transaction.xml").string();
  Names names;
  tally::import_file::ScanImportFile(file, names);
  std::printf("  %zu vouchers, %zu ledgers, %zu stock items; the file %lld MB\n", names.vouchers, names.ledgers.size(),
              names.items.size(), static_cast<long long>(std::filesystem::file_size(file) / (1024 * 1024)));

  tally::test::StandinCompany company{"Bench Co", {}, {}};
  company.masters["LEDGER"].assign(names.ledgers.begin(), names.ledgers.end());
  company.masters["STOCKITEM"].assign(names.items.begin(), names.items.end());
  tally::test::TallyStandin tally({company});
  {
    tally::sending::SendSettings s;
    s.url = tally.url();
    s.batch = 1000;
    s.timeout = std::chrono::minutes(10);
    s.company = "Bench Co";
    tally::import_file::MessageBatches batches(file, s.batch);
    const auto report = tally::sending::SendImportFile(batches, s);
    if (!report.failure.empty() || report.rejected > 0) {
      std::cerr << "reconcile_bench: the stand-in did not take the file: " << report.failure << "\n";
      return 1;
    }
  }

  // The collection exports by themselves, a month at a time.
  tally::TallyLink link(tally.url(), std::chrono::minutes(10));
  auto start = Clock::now();
  std::size_t read = 0;
  for (const auto& month : tally::CalendarMonths(*names.span))
    read += tally::ReadVoucherDetails(link, "Bench Co", month).size();
  const double exports = std::chrono::duration<double>(Clock::now() - start).count();

  const ChildRun reconcile = RunChild({program, "reconcile", "--from", from, "--to", to, "--connect", connect, "--url",
                                       tally.url(), "--company", "Bench Co"});
  std::printf("  day-book run %.2f s (peak %ld MB); the monthly exports %.2f s (%zu vouchers)\n", daybook.seconds,
              daybook.peak_kb / 1024, exports, read);
  std::printf("  reconcile %.2f s, exit status %d, peak %ld MB\n", reconcile.seconds, reconcile.status,
              reconcile.peak_kb / 1024);
  std::printf("  reconcile / (day-book run + exports) = %.2f\n", reconcile.seconds / (daybook.seconds + exports));
  // What each book takes: the written file in place of the database, and
  // a company that has nothing.
  const ChildRun of_file = RunChild({program, "reconcile", "--from", from, "--to", to, "--transactions", file, "--url",
                                     tally.url(), "--company", "Bench Co"});
  std::printf("  reconcile --transactions of the file: %.2f s, peak %ld MB\n", of_file.seconds, of_file.peak_kb / 1024);
  tally::test::TallyStandin empty({tally::test::StandinCompany{"Bench Co", {}, {}}});
  const ChildRun of_nothing = RunChild({program, "reconcile", "--from", from, "--to", to, "--transactions", file,
                                        "--url", empty.url(), "--company", "Bench Co"});
  std::printf("  reconcile --transactions with a company that has nothing: %.2f s, exit status %d, peak %ld MB\n",
              of_nothing.seconds, of_nothing.status, of_nothing.peak_kb / 1024);
  std::filesystem::remove_all(dir);
  return 0;
}
