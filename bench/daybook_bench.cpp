// Times the day-book run (or the master run) against the floor: the same
// queries through the same ODBC driver, the per-record ones prepared once,
// inside one read transaction, every column of every row read as text and
// nothing else done. Each measurement runs in a process of its own, so that
// its peak memory is its own.
//
//   daybook_bench --connect TEXT --from DD/MM/YY --to DD/MM/YY [--repeat N]
//   daybook_bench --connect TEXT --masters [--repeat N]
//
// With --program PATH the command line's whole run (its check of the file
// included) is timed in each pair too, as a process of its own.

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

namespace {

using namespace tally;

struct Args {
  std::string connect, from, to;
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
  } invoices[] = {{"billingmaster", "#  order BY bm.billdt", "S", "billingdetail"},
                  {"purchasemaster", "# order BY bm.billdt", "P", "purchasedetail"}};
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
            from + "# and trandt<=#" + to + "# and vtype='" + type + "' order BY vp.trandt",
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
  for (const char* sql : {
           "select c1.custtype from customertype c1 where c1.parentcode=0 order by c1.CustType",
           "select c1.custtype,c2.custtype as parent from customertype c1,customertype c2 where "
           "c1.ctcode<0 and c1.parentcode<>0 and c1.parentcode= c2.ctcode order by c1.ctcode desc",
           "select c1.parentcode,c1.custtype,c2.custtype as parent from customertype c1,"
           "customertype c2 where c1.ctcode>0  and c1.parentcode= c2.ctcode order by c1.ctcode asc",
           "select * from customerdetail order by cname",
           "select * from (select p.partcode,p.partname,p.ptype,p.ucode,(select count(*) from "
           "itemtype i where i.ittypecode=p.ptype) as types,(select count(*) from unit u where "
           "u.unit_code=p.ucode) as units from partlist p) q where q.types=0 or q.units=0 "
           "order by q.partcode",
           "select * from unit order by uname",
           "select * from itemtype order by ittypename",
           "select p.partname,i.ittypename,u.uname from partlist p,itemtype i,unit u where "
           "p.ptype=i.ittypecode and p.ucode=u.unit_code order by p.partname"})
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

// The floor and the run measured in turn, so that a machine whose speed
// drifts (other work on it, a virtual machine's neighbours) slows both alike;
// with the ratio of each pair, whose median is the figure to trust.
struct Pairs {
  Measure floor, run, command;
  std::vector<double> ratios, command_ratios;
};
Pairs MeasurePairs(int repeat, const std::function<long()>& floor,
                   const std::function<long()>& run, const std::function<long()>& command) {
  Pairs p;
  for (int i = 0; i < repeat; ++i) {
    const Measure f = InChild(floor), r = InChild(run);
    KeepBest(p.floor, f, i == 0);
    KeepBest(p.run, r, i == 0);
    p.ratios.push_back(r.seconds / f.seconds);
    if (command) {
      Measure c = InChild(command);
      c.records = r.records;
      KeepBest(p.command, c, i == 0);
      p.command_ratios.push_back(c.seconds / f.seconds);
    }
  }
  std::sort(p.ratios.begin(), p.ratios.end());
  std::sort(p.command_ratios.begin(), p.command_ratios.end());
  return p;
}

void PrintRatios(const char* name, const Measure& m, const Measure& floor,
                 const std::vector<double>& ratios) {
  std::printf("%s / floor: %.2f (best times), %.2f (cpu), %+.1f MiB (peak)\n", name,
              m.seconds / floor.seconds, m.cpu / floor.cpu,
              static_cast<double>(m.peak_kib - floor.peak_kib) / 1024.0);
  std::printf("%s / floor of each pair, in order: ", name);
  for (double r : ratios) std::printf(" %.2f", r);
  std::printf("; median %.2f\n", ratios[ratios.size() / 2]);
}

void Print(const char* name, const Measure& m, const char* unit) {
  std::printf("%-8s %8ld %s  %8.3f s (cpu %.3f s)  %10.0f %s/s  peak %7.1f MiB\n", name, m.records,
              unit, m.seconds, m.cpu,
              m.seconds > 0 ? static_cast<double>(m.records) / m.seconds : 0.0, unit,
              static_cast<double>(m.peak_kib) / 1024.0);
}

// The floor, the run and the command line's run (when it was timed), with
// their ratios to the floor.
void PrintPairs(const Pairs& p, const char* floor_unit, const char* unit) {
  Print("floor", p.floor, floor_unit);
  Print("run", p.run, unit);
  PrintRatios("run", p.run, p.floor, p.ratios);
  if (p.command_ratios.empty()) return;
  Print("command", p.command, unit);
  PrintRatios("command", p.command, p.floor, p.command_ratios);
}

int Usage() {
  std::fprintf(stderr,
               "usage: daybook_bench --connect TEXT --from DD/MM/YY --to DD/MM/YY [--repeat N]\n"
               "       daybook_bench --connect TEXT --masters [--repeat N]\n"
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
  if (a.connect.empty() || (!a.masters && (a.from.empty() || a.to.empty()))) return Usage();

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
    if (a.masters) {
      PrintPairs(MeasurePairs(
                     a.repeat, [&] { return FloorMasters(a); }, [&] { return Masters(a, out); },
                     command),
                 "rows", "masters");
      std::printf("Master.xml: %.1f MiB\n",
                  static_cast<double>(std::filesystem::file_size(out / "Master.xml")) / (1 << 20));
    } else {
      if (a.floor_only || a.run_only) {
        const Measure m = a.floor_only ? Best(a.repeat, [&] { return Floor(a); })
                                       : Best(a.repeat, [&] { return DayBook(a, out); });
        Print(a.floor_only ? "floor" : "run", m, "vouchers");
        std::filesystem::remove_all(out);
        return 0;
      }
      PrintPairs(MeasurePairs(
                     a.repeat, [&] { return Floor(a); }, [&] { return DayBook(a, out); }, command),
                 "vouchers", "vouchers");
      std::printf(
          "Transaction.xml: %.1f MiB\n",
          static_cast<double>(std::filesystem::file_size(out / "Transaction.xml")) / (1 << 20));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "daybook_bench: %s\n", e.what());
    std::filesystem::remove_all(out);
    return 1;
  }
  std::filesystem::remove_all(out);
  return 0;
}
