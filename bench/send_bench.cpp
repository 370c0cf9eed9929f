// The send benchmark: sends an import file to the Tally stand-in of the
// tests (on loopback, in this process) and prints vouchers per second with
// every request on one connection and with a connection for each request,
// what reading back the batches with errors adds, what the second run of
// the same file takes (everything already there), and the most memory the
// program's own `send` takes for the file. Not a test: nothing is asserted.
//
//   send_bench --file Transaction.xml --program build/src/app/tallyimport [--batch 200] [--repeat 3]

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tally_send/company_read.h"
#include "import_file/import_file.h"
#include "tally_send/send.h"
#include "tally_link/tally_standin.h"

namespace {

using Clock = std::chrono::steady_clock;
using tally::import_file::MasterKind;

// The ledgers and stock items the file names, with how many vouchers name each ledger.
struct Names final : tally::import_file::ImportSink {
  std::set<std::string> ledgers, items;
  std::map<std::string, std::size_t> uses;
  std::vector<std::string> dates;  // of each voucher, in the order of the file
  std::size_t vouchers = 0;
  void OnMaster(tally::import_file::Master&&) override {}
  void OnVoucher(tally::import_file::Voucher&& v) override {
    ++vouchers;
    dates.push_back(v.date);
    std::set<std::string> once;
    for (const auto& r : v.references) {
      (r.kind == MasterKind::kLedger ? ledgers : items).insert(r.name.text);
      if (r.kind == MasterKind::kLedger && once.insert(r.name.text).second) ++uses[r.name.text];
    }
  }
};

tally::test::StandinCompany Company(const Names& names, const std::string& leave_out = {}) {
  tally::test::StandinCompany c{"Bench Co", {}, {}};
  for (const auto& l : names.ledgers)
    if (l != leave_out) c.masters["LEDGER"].push_back(l);
  c.masters["STOCKITEM"].assign(names.items.begin(), names.items.end());
  return c;
}

struct Run {
  double seconds = 0;
  tally::sending::SendReport report;
};

Run Send(tally::test::TallyStandin& tally, const std::string& file, std::size_t batch, tally::ConnectionReuse reuse) {
  tally::sending::SendSettings s;
  s.url = tally.url();
  s.batch = batch;
  s.timeout = std::chrono::minutes(10);
  s.company = "Bench Co";
  s.reuse = reuse;
  tally::import_file::MessageBatches batches(file, batch);
  const auto start = Clock::now();
  Run r;
  r.report = tally::sending::SendImportFile(batches, s);
  r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!r.report.failure.empty()) std::cerr << "send_bench: " << r.report.failure << "\n";
  return r;
}

void Print(const char* what, const Run& r, std::size_t vouchers, std::size_t connections) {
  std::printf("  %-34s %8.2f s  %9.0f vouchers/s  created %lld, rejected %lld, already there %zu, %zu connection%s\n",
              what, r.seconds, static_cast<double>(vouchers) / r.seconds, static_cast<long long>(r.report.created),
              static_cast<long long>(r.report.rejected), r.report.already, connections, connections == 1 ? "" : "s");
}

// The most memory (resident, kB) the program's send takes for the file; with
// no URL, the program run with the one argument.
long SendMemory(const std::string& program, const std::string& file, const std::string& url) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    if (url.empty()) {
      execl(program.c_str(), program.c_str(), file.c_str(), static_cast<char*>(nullptr));
    } else {
      execl(program.c_str(), program.c_str(), "send", file.c_str(), "--url", url.c_str(), "--company", "Bench Co",
            static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  // Read from the running program: what wait4 tells of a child counts the
  // pages it had from this process before its exec.
  long peak = 0;
  const auto until = Clock::now() + std::chrono::minutes(10);
  for (int status = 0; waitpid(pid, &status, WNOHANG) == 0;) {
    if (FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r")) {
      char line[256];
      while (std::fgets(line, sizeof line, f) != nullptr)
        if (std::sscanf(line, "VmHWM: %ld", &peak) == 1) break;
      std::fclose(f);
    }
    if (Clock::now() > until) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    usleep(5000);
  }
  return peak;
}

}  // namespace

int main(int argc, char** argv) {
  std::string file, program;
  std::size_t batch = 200;
  int repeat = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--file") file = argv[i + 1];
    if (a == "--program") program = argv[i + 1];
    if (a == "--batch") batch = std::stoul(argv[i + 1]);
    if (a == "--repeat") repeat = std::max(1, std::stoi(argv[i + 1]));
  }
  if (file.empty()) {
    std::cerr << "usage: send_bench --file Transaction.xml [--program tallyimport] [--batch N]\n";
    return 2;
  }
  Names names;
  tally::import_file::ScanImportFile(file, names);
  std::printf("  %zu vouchers, %zu ledgers, %zu stock items named; batches of %zu\n", names.vouchers,
              names.ledgers.size(), names.items.size(), batch);

  // Read-back: a company that lacks the ledger nearest one voucher in a
  // batch, so that many batches have errors and are read back.
  std::string lacking;
  std::size_t best = static_cast<std::size_t>(-1);
  const std::size_t aim = names.vouchers / ((names.vouchers + batch - 1) / batch);
  for (const auto& [ledger, n] : names.uses) {
    const std::size_t off = n > aim ? n - aim : aim - n;
    if (off < best) {
      best = off;
      lacking = ledger;
    }
  }

  // In turns, each run into a company of its own: one connection, one per
  // request, one connection with rejections read back.
  std::vector<double> per_request, with_read_back;
  std::unique_ptr<tally::test::TallyStandin> one;
  Run kept;
  for (int turn = 0; turn < repeat; ++turn) {
    one = std::make_unique<tally::test::TallyStandin>(std::vector{Company(names)});
    kept = Send(*one, file, batch, tally::ConnectionReuse::kKeepAlive);
    Print("one connection", kept, names.vouchers, one->Connections());
    tally::test::TallyStandin many({Company(names)});
    const Run fresh = Send(many, file, batch, tally::ConnectionReuse::kPerRequest);
    Print("a connection per request", fresh, names.vouchers, many.Connections());
    tally::test::TallyStandin partly({Company(names, lacking)});
    const Run checked = Send(partly, file, batch, tally::ConnectionReuse::kKeepAlive);
    std::size_t read_back = 0;
    for (const auto& b : checked.report.sent) read_back += b.read_back.done ? 1 : 0;
    Print("rejections read back", checked, names.vouchers, partly.Connections());
    std::printf("    (%zu of %zu batches read back: ledger \"%s\" missing in %zu vouchers)\n", read_back,
                checked.report.sent.size(), lacking.c_str(), names.uses[lacking]);
    per_request.push_back(fresh.seconds / kept.seconds);
    with_read_back.push_back(checked.seconds / kept.seconds);
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::printf("  median of %d turns: a connection per request / one connection %.3f; rejections read back / none %.3f\n",
              repeat, median(per_request), median(with_read_back));

  // The second run of the same file: everything is there already.
  const std::size_t before = one->Connections();
  const Run again = Send(*one, file, batch, tally::ConnectionReuse::kKeepAlive);
  Print("the same file again (nothing sent)", again, names.vouchers, one->Connections() - before);

  // One read-back by itself: the vouchers of a batch's days, from the
  // company that has the whole file.
  tally::TallyLink link(one->url(), std::chrono::minutes(10));
  const std::size_t batches = (names.dates.size() + batch - 1) / batch;
  const auto start = Clock::now();
  std::size_t found = 0;
  for (std::size_t b = 0; b < batches; ++b) {
    std::optional<tally::DateSpan> span;
    for (std::size_t i = b * batch; i < std::min(names.dates.size(), (b + 1) * batch); ++i)
      tally::Widen(span, names.dates[i]);
    if (span) found += tally::sending::ReadCompanyVouchers(link, "Bench Co", *span).size();
  }
  const double each = std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(batches);
  std::printf("  a read-back of one batch: %.1f ms (%zu vouchers of its days on average), against %.1f ms to send "
              "a batch\n",
              each * 1000.0, found / batches, kept.seconds * 1000.0 / static_cast<double>(batches));

  if (!program.empty()) {
    tally::test::TallyStandin mem({Company(names)});
    std::printf("  peak memory of `tallyimport send`: %ld MB (the file: %lld MB; `tallyimport --version`: %ld MB)\n",
                SendMemory(program, file, mem.url()) / 1024,
                static_cast<long long>(std::filesystem::file_size(file) / (1024 * 1024)),
                SendMemory(program, "--version", "") / 1024);
    // The second run reads the company's vouchers of the file's days whole.
    std::printf("  peak memory of `tallyimport send` of the same file again (the company has it all): %ld MB\n",
                SendMemory(program, file, one->url()) / 1024);
  }
  return 0;
}
