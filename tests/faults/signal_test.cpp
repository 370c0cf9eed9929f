// The program is ended by a signal in the middle of a run: the temporary
// file goes with it and the previous file stays; a program killed outright
// leaves its temporary file, which the next run writing that file removes.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "faults/fault_support.h"
#include "servers/engines.h"
#include "source_db/odbc.h"

namespace tally {
namespace {

using test::Engine;

constexpr const char* kPrevious = "the previous file\r\n";

// Holds the tables of the masters locked from another session, so that a
// run that reads them waits, once it has connected and made its file, until
// the lock goes.
class LockedTables {
 public:
  explicit LockedTables(const test::EngineDatabase& db) : c_(db.admin_text()) {
    if (!SQL_SUCCEEDED(SQLSetConnectAttr(c_.get(), SQL_ATTR_AUTOCOMMIT,
                                         reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)))
      throw std::runtime_error("no transaction on the test server");
    c_.Exec("lock table customertype, customerdetail, customer, unit, itemtype, partlist in access "
            "exclusive mode");
  }
  ~LockedTables() { SQLEndTran(SQL_HANDLE_DBC, c_.get(), SQL_ROLLBACK); }
  LockedTables(const LockedTables&) = delete;
  LockedTables& operator=(const LockedTables&) = delete;

 private:
  test::WriteConnection c_;
};

// The program started with these arguments, not waited for.
class StartedProgram {
 public:
  explicit StartedProgram(const std::vector<std::string>& args) {
    pid_ = ::fork();
    if (pid_ == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      std::vector<std::string> copy = args;
      std::string bin = TALLYIMPORT_BIN;
      std::vector<char*> argv{bin.data()};
      for (auto& a : copy) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(bin.c_str(), argv.data());
      ::_exit(127);
    }
  }
  ~StartedProgram() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
  }
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  void Signal(int signal_number) const { ::kill(pid_, signal_number); }
  // The status that waitpid gives.
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    waited_ = true;
    return status;
  }

 private:
  pid_t pid_ = -1;
  bool waited_ = false;
};

// The hidden temporary files of the folder (".Master.xml.XXXXXX").
std::set<std::string> TemporaryFilesIn(const std::filesystem::path& folder) {
  std::set<std::string> out;
  for (const auto& f : test::FilesIn(folder))
    if (f.starts_with(".")) out.insert(f);
  return out;
}

// Waits until the run has made its temporary file (it then waits for the
// database); false after a minute without one.
bool TemporaryFileAppears(const std::filesystem::path& folder) {
  for (int i = 0; i < 6000; ++i) {
    if (!TemporaryFilesIn(folder).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

struct WaitingRun {
  WaitingRun() { test::WriteFile(out / "Master.xml", kPrevious); }
  test::EngineDatabase db{Engine::kPostgresql, {test::DemoRows()}};
  test::TempDir out;
  std::vector<std::string> Args() const {
    return {"masters", "--connect", db.connect_text(), "--out", out.path().string()};
  }
};

TEST(EndedBySignal, TheTemporaryFileGoesAndThePreviousFileStays) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    WaitingRun run;
    LockedTables lock(run.db);
    StartedProgram program(run.Args());
    ASSERT_TRUE(TemporaryFileAppears(run.out.path())) << strsignal(signal_number);
    program.Signal(signal_number);
    const int status = program.Wait();
    // The exit status says it was the signal.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number)
        << strsignal(signal_number) << ": status " << status;
    EXPECT_EQ(test::FilesIn(run.out.path()), std::set<std::string>{"Master.xml"}) << strsignal(signal_number);
    EXPECT_EQ(test::ReadFile(run.out / "Master.xml"), kPrevious);
  }
}

// Killed outright, a run leaves its temporary file; the next run of that
// file removes it, and leaves what a running program is writing and what is
// not its own.
TEST(EndedBySignal, WhatARunKilledOutrightLeftTheNextRunRemoves) {
  WaitingRun run;
  {
    LockedTables lock(run.db);
    StartedProgram program(run.Args());
    ASSERT_TRUE(TemporaryFileAppears(run.out.path()));
    program.Signal(SIGKILL);
    program.Wait();
  }
  const auto left = TemporaryFilesIn(run.out.path());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left.begin()->starts_with(".Master.xml.")) << *left.begin();
  // Another program's file being written, locked as the program locks it.
  test::WriteFile(run.out / ".Master.xml.Writ3n", "being written");
  const int writing = ::open((run.out / ".Master.xml.Writ3n").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(writing, LOCK_EX | LOCK_NB), 0);
  const std::set<std::string> others = {".Master.xml.bak", ".Master.xml.AB", ".Transaction.xml.AbC123",
                                        "Master.xml.AbC123", ".Master.xml.AbC-23"};
  for (const auto& name : others) test::WriteFile(run.out / name, "not a left file");

  const auto r = test::RunProgram(run.Args());
  ::close(writing);
  EXPECT_NE(r.status, 1) << r.out << r.err;
  std::set<std::string> expected = others;
  expected.insert({"Master.xml", ".Master.xml.Writ3n"});
  EXPECT_EQ(test::FilesIn(run.out.path()), expected);
  EXPECT_NE(test::ReadFile(run.out / "Master.xml"), kPrevious);
}

}  // namespace
}  // namespace tally
