// Times the day-book run (or the master run) against its floors:
//   - the prepared floor: the same rows read through SQLite's own C API, each
//     per-record query prepared once and its key bound, inside one read
//     transaction, writing the same bytes as the run, a message a record
//     (see sqlite_floor.h): the fastest straightforward program;
//   - the writing floor: those bytes written alone, in the same pieces;
//   - the ODBC floor: the same queries through the same ODBC driver, every
//     column of every row read as text, nothing written: what the driver
//     costs.
// The run goes first once, to write the file the floors write again (and to
// warm the caches); then each measure in turn, repeat times, each in a
// process of its own, so that its peak memory is its own. The ratios to the
// two floors are taken within each turn; their medians are the figures.
//
//   daybook_bench --connect TEXT --db FILE --from DD/MM/YY --to DD/MM/YY [--repeat N]
//   daybook_bench --connect TEXT --db FILE --masters [--repeat N]
//
// --db names the SQLite file the connection text opens. With --program PATH
// the command line's whole run (its check of the file included) is timed in
// each turn too, as a process of its own.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dates/mydate.h"
#include "exports/daybook/daybook_run.h"
#include "exports/masters/master_run.h"
#include "exports/session.h"
#include "source_db/database.h"
#include "source_db/odbc.h"
#include "sqlite_floor.h"

namespace {

using namespace tally;

struct Args {
  std::string connect, db, from, to;
  std::string program;  // the command line's program, to time its whole run too
  std::string out_parent = "/tmp";  // where the output folder is made
  int repeat = 3;
  bool masters = false;
  bool run_only = false;    // for a profiler: the run alone
  bool floor_only = false;  // or the floor alone
};

// A host that shows nothing.
class QuietHost final : public RunHost {
 public:
  void SetProgress(const std::string&, std::int64_t, std::int64_t) override {}
  void ProcessEvents() override {}
};

// ---- The floor: plain ODBC calls ----

class Statement {
 public:
  explicit Statement(db::Connection& c) : h_(SQL_HANDLE_STMT, c.get(), "statement") {}
  SQLHSTMT get() const { return h_.get(); }
  void check(SQLRETURN rc, const char* what) const { h_.check(rc, what); }

  void Columns() {
    SQLSMALLINT n = 0;
    check(SQLNumResultCols(get(), &n), "columns");
    names_.clear();
    for (SQLSMALLINT i = 1; i <= n; ++i) {
      SQLWCHAR name[128];
      SQLSMALLINT len = 0, type = 0, digits = 0, nullable = 0;
      SQLULEN size = 0;
      check(SQLDescribeColW(get(), static_cast<SQLUSMALLINT>(i), name, 128, &len, &type, &size,
                            &digits, &nullable),
            "describe");
      std::string s = db::FromWide(name, static_cast<std::size_t>(len));
      for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      names_.push_back(s);
    }
  }
  int Index(const std::string& lower) const {
    for (std::size_t i = 0; i < names_.size(); ++i)
      if (names_[i] == lower) return static_cast<int>(i);
    return -1;
  }
  // Fetches the next row and reads every column as text; false at the end.
  bool Fetch() {
    if (check_rc(SQLFetch(get())) == SQL_NO_DATA) return false;
    values_.assign(names_.size(), {});
    nulls_.assign(names_.size(), false);
    for (std::size_t i = 0; i < names_.size(); ++i) {
      SQLWCHAR buf[512];
      SQLLEN ind = 0;
      check(SQLGetData(get(), static_cast<SQLUSMALLINT>(i + 1), SQL_C_WCHAR, buf, sizeof buf, &ind),
            "get data");
      if (ind == SQL_NULL_DATA) {
        nulls_[i] = true;
      } else {
        const auto len =
            std::min<std::size_t>(static_cast<std::size_t>(ind) / sizeof(SQLWCHAR), 511);
        values_[i].assign(buf, len);
      }
    }
    return true;
  }
  // The column as a whole number, for a key; false for a Null.
  bool Key(int column, SQLBIGINT& out) const {
    if (column < 0 || nulls_[static_cast<std::size_t>(column)]) return false;
    std::string s = db::FromWide(values_[static_cast<std::size_t>(column)].data(),
                                 values_[static_cast<std::size_t>(column)].size());
    out = std::strtoll(s.c_str(), nullptr, 10);
    return true;
  }
  void Close() { SQLFreeStmt(get(), SQL_CLOSE); }

 private:
  SQLRETURN check_rc(SQLRETURN rc) const { return h_.check(rc, "fetch"); }

  db::Handle h_;
  std::vector<std::string> names_;
  std::vector<std::basic_string<SQLWCHAR>> values_;
  std::vector<bool> nulls_;
};

// A prepared per-record query with whole-number keys.
class Prepared {
 public:
  Prepared(db::Connection& c, const std::string& sql, int keys)
      : s_(c), keys_(static_cast<std::size_t>(keys)) {
    const auto wide = db::ToWide(c.Translate(sql));
    s_.check(SQLPrepareW(s_.get(), const_cast<SQLWCHAR*>(wide.data()),
                         static_cast<SQLINTEGER>(wide.size())),
             "prepare");
    for (std::size_t i = 0; i < keys_.size(); ++i)
      s_.check(SQLBindParameter(s_.get(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT,
                                SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &keys_[i], 0, nullptr),
               "bind");
  }
  // Runs it and reads all its rows; returns their number.
  long Run(const std::vector<SQLBIGINT>& keys) {
    std::copy(keys.begin(), keys.end(), keys_.begin());
    s_.check(SQLExecute(s_.get()), "execute");
    if (!described_) {
      s_.Columns();
      described_ = true;
    }
    long rows = 0;
    while (s_.Fetch()) ++rows;
    s_.Close();
    return rows;
  }

 private:
  Statement s_;
  std::vector<SQLBIGINT> keys_;
  bool described_ = false;
};

long FloorDriving(db::Connection& c, const std::string& sql,
                  const std::function<void(Statement&)>& per_row) {
  Statement s(c);
  const auto wide = db::ToWide(c.Translate(sql));
  s.check(SQLExecDirectW(s.get(), const_cast<SQLWCHAR*>(wide.data()),
                         static_cast<SQLINTEGER>(wide.size())),
          "driving query");
  s.Columns();
  long rows = 0;
  while (s.Fetch()) {
    per_row(s);
    ++rows;
  }
  s.Close();
  return rows;
}

// The queries of the day-book run, as it runs them.
long Floor(const Args& a) {
  db::Connection c(a.connect);
  db::Snapshot snapshot(c);
  const mydate dates;
  const std::string from = dates.imdydate(a.from), to = dates.imdydate(a.to);
  long vouchers = 0;
  const struct {
    const char* table;
    const char* tail;
    const char* status;
    const char* detail;
  } invoices[] = {{"billingmaster", "#  order BY bm.billdt, bm.billid", "S", "billingdetail"},
                  {"purchasemaster", "# order BY bm.billdt, bm.billid", "P", "purchasedetail"}};
  for (const auto& k : invoices) {
    Prepared party(c, "Select * from customerdetail where ccode=? and addcode=?", 2);
    Prepared sundries(
        c,
        std::string("select b.CalcAmt,b.amt,s.BillSundryName,s.percentage,s.type from "
                    "billsundry b,sundrymaster s where b.sm_code=s.sm_code and billid=? "
                    "and status='") +
            k.status + "'",
        1);
    Prepared detail(c,
                    std::string("select p.partcode,p.partname,b.rate,b.amt,u.uname,b.qty from ") +
                        k.detail +
                        " b,partlist p,unit u where u.unit_code=p.ucode and p.partcode=b.partcode "
                        "and  b.billid=?  order by b.id",
                    1);
    int billid = -1, ccode = -1, addcode = -1;
    bool first = true;
    vouchers += FloorDriving(c,
                             std::string("select  * from ") + k.table + " bm where billdt>=#" +
                                 from + "# and billdt<=#" + to + k.tail,
                             [&](Statement& s) {
                               if (first) {
                                 billid = s.Index("billid"), ccode = s.Index("ccode"),
                                 addcode = s.Index("addcode");
                                 first = false;
                               }
                               SQLBIGINT b = 0, cc = 0, ac = 0;
                               if (s.Key(ccode, cc) && s.Key(addcode, ac)) party.Run({cc, ac});
                               if (s.Key(billid, b)) {
                                 sundries.Run({b});
                                 detail.Run({b});
                               }
                             });
  }
  Prepared ledgers(c,
                   "select c.cname,vc.dr,vc.cr from voucher_c vc,customer c where vc.ccode=c.ccode "
                   "and vc.trancode=?",
                   1);
  for (const char* type : {"Receipt", "Payment", "Journal"}) {
    vouchers += FloorDriving(
        c,
        "select  vp.trancode,vp.trandt,vp.Narration,vp.vchno from voucher_p vp  where trandt>=#" +
            from + "# and trandt<=#" + to + "# and vtype='" + type + "' order BY vp.trandt, vp.trancode",
        [&](Statement& s) {
          SQLBIGINT t = 0;
          if (s.Key(s.Index("trancode"), t)) ledgers.Run({t});
        });
  }
  return vouchers;
}

// The queries of the master run, as it runs them.
long FloorMasters(const Args& a) {
  db::Connection c(a.connect);
  db::Snapshot snapshot(c);
  long rows = 0;
  for (const char* sql : bench::kMasterQueries)
    rows += FloorDriving(c, sql, [](Statement&) {});
  return rows;
}

// ---- The runs ----

// Runs one export as the program does and returns the records it wrote;
// a run that fails ends the benchmark.
long Export(const Args& a, const std::filesystem::path& out,
            const std::function<RunReport(ExportSession&, RunHost&)>& run) {
  Settings s;
  s.connect_text = a.connect;
  s.out_dir = out;
  ExportSession session(s);
  QuietHost host;
  const RunReport report = run(session, host);
  if (!report.written) {
    std::fprintf(stderr, "daybook_bench: the run failed: %s\n", report.failure.c_str());
    std::exit(1);
  }
  for (const auto& p : report.problems)
    std::fprintf(stderr, "daybook_bench: problem: %s\n", p.c_str());
  long records = 0;
  for (const auto& c : report.counts) records += static_cast<long>(c.written);
  return records;
}

long DayBook(const Args& a, const std::filesystem::path& out) {
  return Export(a, out, [&a](ExportSession& session, RunHost& host) {
    return ExportDayBook(session, DayBookRequest{DayRange::Of(session.dates(), a.from, a.to)}, host);
  });
}
long Masters(const Args& a, const std::filesystem::path& out) {
  return Export(a, out, [](ExportSession& session, RunHost& host) { return ExportMasters(session, host); });
}

// The command line's run as a user starts it, its check included: the
// program in a process of its own, waited for (its peak memory is counted
// in this process's children).
long Command(const Args& a, const std::filesystem::path& out) {
  std::vector<std::string> args{a.program};
  if (a.masters) {
    args.insert(args.end(), {"masters"});
  } else {
    args.insert(args.end(), {"daybook", "--from", a.from, "--to", a.to});
  }
  args.insert(args.end(), {"--connect", a.connect, "--out", out.string()});
  std::vector<char*> argv;
  for (auto& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, a.program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (rc != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 3)) {
    std::fprintf(stderr, "daybook_bench: the command line's run failed\n");
    std::exit(1);
  }
  return 0;
}

long Idle(const Args& a) {
  db::Connection c(a.connect);
  return 0;
}

struct Measure {
  double seconds = 0;  // wall clock
  long records = 0;
  long peak_kib = 0;
  double cpu = 0;  // user and system time of the process
};

// Runs what in a child process: its time, its count, its peak memory.
Measure InChild(const std::function<long()>& what) {
  int fds[2];
  if (::pipe(fds) != 0) std::exit(1);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const auto start = std::chrono::steady_clock::now();
    const long records = what();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const Measure m{seconds, records, 0, 0};
    if (::write(fds[1], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) ::_exit(1);
    ::_exit(0);
  }
  ::close(fds[1]);
  Measure m;
  if (::read(fds[0], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) {
    std::fprintf(stderr, "daybook_bench: the measurement failed\n");
    std::exit(1);
  }
  ::close(fds[0]);
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  m.peak_kib = usage.ru_maxrss;
  const auto secs = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  m.cpu = secs(usage.ru_utime) + secs(usage.ru_stime);
  return m;
}

// Keeps the best of several measurements: the least time and the least CPU,
// and the greatest peak memory.
void KeepBest(Measure& best, const Measure& m, bool first) {
  if (first || m.seconds < best.seconds) best.seconds = m.seconds, best.records = m.records;
  if (first || m.cpu < best.cpu) best.cpu = m.cpu;
  best.peak_kib = std::max(best.peak_kib, m.peak_kib);
}

Measure Best(int repeat, const std::function<long()>& what) {
  Measure best;
  for (int i = 0; i < repeat; ++i) KeepBest(best, InChild(what), i == 0);
  return best;
}

// The measures taken in turn, so that a machine whose speed drifts (other
// work on it, a virtual machine's neighbours) slows all alike; with the
// ratio of each to the two floors in each turn, whose medians are the
// figures to trust.
struct Named {
  const char* name;
  std::function<long()> what;
};
struct Taken {
  Measure best;
  std::vector<double> seconds;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void Print(const char* name, const Measure& m, const char* unit) {
  if (m.records == 0) {  // a process of its own that tells no count
    std::printf("%-16s %8s %s  %8.3f s (cpu %.3f s)  %10s %s/s  peak %7.1f MiB\n", name, "", unit,
                m.seconds, m.cpu, "", unit, static_cast<double>(m.peak_kib) / 1024.0);
    return;
  }
  std::printf("%-16s %8ld %s  %8.3f s (cpu %.3f s)  %10.0f %s/s  peak %7.1f MiB\n", name,
              m.records, unit, m.seconds, m.cpu,
              m.seconds > 0 ? static_cast<double>(m.records) / m.seconds : 0.0, unit,
              static_cast<double>(m.peak_kib) / 1024.0);
}

// measures[0] is the prepared floor, measures[1] the writing floor.
void MeasureInTurns(int repeat, const std::vector<Named>& measures, const char* unit) {
  std::vector<Taken> taken(measures.size());
  for (int i = 0; i < repeat; ++i)
    for (std::size_t k = 0; k < measures.size(); ++k) {
      const Measure m = InChild(measures[k].what);
      KeepBest(taken[k].best, m, i == 0);
      taken[k].seconds.push_back(m.seconds);
    }
  for (std::size_t k = 0; k < measures.size(); ++k) Print(measures[k].name, taken[k].best, unit);
  for (std::size_t k = 2; k < measures.size(); ++k) {
    for (std::size_t f = 0; f < 2; ++f) {
      std::vector<double> ratios;
      for (int i = 0; i < repeat; ++i)
        ratios.push_back(taken[k].seconds[static_cast<std::size_t>(i)] /
                         taken[f].seconds[static_cast<std::size_t>(i)]);
      std::printf("%s / %s: %.2f (median of turns:", measures[k].name, measures[f].name,
                  Median(ratios));
      for (double r : ratios) std::printf(" %.2f", r);
      std::printf("); cpu %.2f (best); peak %+.1f MiB\n",
                  taken[k].best.cpu / taken[f].best.cpu,
                  static_cast<double>(taken[k].best.peak_kib - taken[f].best.peak_kib) / 1024.0);
    }
  }
}

bool SameBytes(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::FILE* fa = std::fopen(a.c_str(), "rb");
  std::FILE* fb = std::fopen(b.c_str(), "rb");
  bool same = fa != nullptr && fb != nullptr;
  std::vector<char> x(1 << 20), y(1 << 20);
  while (same) {
    const std::size_t n = std::fread(x.data(), 1, x.size(), fa);
    same = std::fread(y.data(), 1, y.size(), fb) == n && std::memcmp(x.data(), y.data(), n) == 0;
    if (n == 0) break;
  }
  if (fa != nullptr) std::fclose(fa);
  if (fb != nullptr) std::fclose(fb);
  return same;
}

int Usage() {
  std::fprintf(stderr,
               "usage: daybook_bench --connect TEXT --db FILE --from DD/MM/YY --to DD/MM/YY [--repeat N]\n"
               "       daybook_bench --connect TEXT --db FILE --masters [--repeat N]\n"
               "       [--program PATH]: the command line's whole run timed too\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Args a;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) std::exit(Usage());
      return argv[++i];
    };
    if (arg == "--connect")
      a.connect = value();
    else if (arg == "--db")
      a.db = value();
    else if (arg == "--from")
      a.from = value();
    else if (arg == "--to")
      a.to = value();
    else if (arg == "--repeat")
      a.repeat = std::max(1, std::atoi(value().c_str()));
    else if (arg == "--out")
      a.out_parent = value();
    else if (arg == "--masters")
      a.masters = true;
    else if (arg == "--program")
      a.program = value();
    else if (arg == "--run-only")
      a.run_only = true;
    else if (arg == "--floor-only")
      a.floor_only = true;
    else
      return Usage();
  }
  if (a.connect.empty() || a.db.empty() || (!a.masters && (a.from.empty() || a.to.empty()))) return Usage();

  std::string pattern = a.out_parent + "/daybook-bench-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const std::filesystem::path out = pattern;
  try {
    const Measure idle = InChild([&] { return Idle(a); });
    std::printf("connected, nothing read: peak %.1f MiB\n",
                static_cast<double>(idle.peak_kib) / 1024.0);
    const std::filesystem::path command_out = out / "command";
    const std::function<long()> command =
        a.program.empty() ? std::function<long()>()
                          : std::function<long()>([&] { return Command(a, command_out); });
    // The run first, alone, in a process of its own (this one stays small:
    // its children start with its memory): the file the floors write again.
    const std::string file = a.masters ? "Master.xml" : "Transaction.xml";
    InChild([&] { return a.masters ? Masters(a, out) : DayBook(a, out); });
    const std::filesystem::path reference = out / "reference.xml";
    std::filesystem::rename(out / file, reference);
    const std::filesystem::path floor_out = out / "floor.xml";
    const auto prepared = [&]() -> long {
      bench::PieceWriter w(reference, floor_out);
      return a.masters ? bench::SqliteMasterFloor(a.db, w)
                       : bench::SqliteDayBookFloor(a.db, a.from, a.to, w);
    };
    const auto writing = [&]() -> long {
      bench::PieceWriter w(reference, floor_out);
      return bench::WritingFloor(w);
    };
    const auto odbc = [&]() -> long { return a.masters ? FloorMasters(a) : Floor(a); };
    const auto run = [&]() -> long { return a.masters ? Masters(a, out) : DayBook(a, out); };
    InChild(prepared);
    if (!SameBytes(reference, floor_out)) {
      std::fprintf(stderr, "daybook_bench: the prepared floor wrote other bytes than the run\n");
      return 1;
    }
    if (a.floor_only || a.run_only) {
      const Measure m = a.floor_only ? Best(a.repeat, prepared) : Best(a.repeat, run);
      Print(a.floor_only ? "prepared floor" : "run", m, a.masters ? "rows" : "vouchers");
      std::filesystem::remove_all(out);
      return 0;
    }
    std::vector<Named> measures{{"prepared floor", prepared},
                                {"writing floor", writing},
                                {"odbc floor", odbc},
                                {"run", run}};
    if (command) measures.push_back({"command", command});
    MeasureInTurns(a.repeat, measures, a.masters ? "records" : "vouchers");
    std::printf("%s: %.1f MiB\n", file.c_str(),
                static_cast<double>(std::filesystem::file_size(out / file)) / (1 << 20));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "daybook_bench: %s\n", e.what());
    std::filesystem::remove_all(out);
    return 1;
  }
  std::filesystem::remove_all(out);
  return 0;
}
