#include "support/fixtures.h"

#include "support/xml_check.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/helper_process.h"

namespace tally::test {
namespace {

// The tests' own programs are not the program: its helpers are the program
// that the tests run.
const bool kHelperProgramSet = (SetHelperProgram(TALLYIMPORT_BIN), true);

}  // namespace

TempDir::TempDir() {
  std::random_device rd;
  for (int i = 0; i < 100; ++i) {
    auto p = std::filesystem::temp_directory_path() /
             ("tallyimport-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    if (std::filesystem::create_directory(p)) {
      path_ = p;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::filesystem::path& p, const std::string& content) {
  std::ofstream out(p, std::ios::binary);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::filesystem::path TestData(const std::string& relative) {
  return std::filesystem::path(TALLY_TEST_DIR) / relative;
}

std::string SchemaSql() { return ReadFile(std::filesystem::path(TALLY_SOURCE_DIR) / "demo/schema.sql"); }

SqliteFixture::SqliteFixture(const std::vector<std::string>& sql_texts, bool with_schema)
    : file_(dir_.path() / "fixture.db") {
  std::string all = with_schema ? SchemaSql() : "";
  for (const auto& s : sql_texts) all += "\n" + s;
  Exec(all);
}

std::string SqliteFixture::connect_text() const {
  return "Driver=SQLite3;Database=" + file_.string();
}

void SqliteFixture::Exec(const std::string& sql) const {
  const auto script = dir_.path() / "script.sql";
  WriteFile(script, ".bail on\n" + sql + "\n");
  const std::string cmd = "sqlite3 '" + file_.string() + "' < '" + script.string() + "'";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("sqlite3 failed on the fixture SQL");
}

void ExpectSameAsGolden(const std::string& actual, const std::string& golden_relative) {
  const auto golden = TestData(golden_relative);
  // An import file or request must also read as XML, whatever it is compared with.
  if (golden.extension() == ".xml") ExpectWellFormedTallyXml(actual, golden_relative);
  if (const char* u = std::getenv("TALLY_UPDATE_GOLDEN"); u != nullptr && std::string(u) == "1") {
    std::filesystem::create_directories(golden.parent_path());
    WriteFile(golden, actual);
    return;
  }
  std::string expected;
  try {
    expected = ReadFile(golden);
  } catch (const std::exception&) {
    ADD_FAILURE() << "no expected file " << golden << " (run with TALLY_UPDATE_GOLDEN=1 to make it)";
    return;
  }
  if (actual == expected) return;
  const auto kept = std::filesystem::current_path() / (golden.filename().string() + ".actual");
  WriteFile(kept, actual);
  std::size_t line = 1, i = 0;
  while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) {
    if (actual[i] == '\n') ++line;
    ++i;
  }
  const auto line_at = [](const std::string& s, std::size_t pos) {
    const auto b = s.rfind('\n', pos == 0 ? 0 : pos - 1);
    const auto start = b == std::string::npos ? 0 : b + 1;
    return s.substr(start, s.find('\n', start) - start);
  };
  ADD_FAILURE() << "output differs from " << golden << " at line " << line << "\n  expected: "
                << line_at(expected, i) << "\n  actual:   " << line_at(actual, i)
                << "\n  (whole output kept in " << kept << ")";
}

ProgramResult RunProgram(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                         bool as_unprivileged, const std::function<void()>& in_child) {
  TempDir io;
  const auto out_file = io / "out", err_file = io / "err";
  // Everything the child needs is made before the fork: the tests' threads
  // (servers on loopback) may hold the allocator's lock while it is taken,
  // and the child must not allocate before it runs the program.
  std::string bin = TALLYIMPORT_BIN;
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  argv.push_back(bin.data());
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(127);
    if (as_unprivileged && ::geteuid() == 0) {
      // Root may write anywhere; the user of an unwritable folder is not root.
      ::setgroups(0, nullptr);
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(126);
    }
    if (in_child) in_child();
    ::execv(bin.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ProgramResult r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadFile(out_file);
  r.err = ReadFile(err_file);
  r.pid = pid;
  return r;
}

}  // namespace tally::test
