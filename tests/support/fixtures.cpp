#include "support/fixtures.h"

#include "support/xml_check.h"

#if defined(_WIN32)
#include <windows.h>

#include "platform/odbc_api.h"
#include "platform/paths.h"
#else
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/helper_process.h"
#include "platform/process.h"

namespace tally::test {
namespace {

// The tests' own programs are not the program: its helpers are the program
// that the tests run.
const bool kHelperProgramSet = (SetHelperProgram(TALLYIMPORT_BIN), true);

}  // namespace

std::string ProgramUnderTest() {
  const char* other = std::getenv("TALLY_PROGRAM_UNDER_TEST");
  return other != nullptr && *other != '\0' ? other : TALLYIMPORT_BIN;
}

// Under Wine the databases are opened by this machine's own drivers, which
// take its own file names: the tests' folders are then made where the two
// systems name a file alike (TALLY_TEST_TEMP=/tmp).
std::filesystem::path TestTemp() {
  const char* temp = std::getenv("TALLY_TEST_TEMP");
  return temp != nullptr && *temp != '\0' ? std::filesystem::path(temp) : std::filesystem::temp_directory_path();
}

std::string NotAFolderWords() {
#if defined(_WIN32)
  return std::system_category().message(ERROR_PATH_NOT_FOUND);
#else
  return std::make_error_code(std::errc::not_a_directory).message();
#endif
}

TempDir::TempDir() {
  std::random_device rd;
  for (int i = 0; i < 100; ++i) {
    auto p = TestTemp() /
             ("tallyimport-test-" + std::to_string(platform::ProcessId()) + "-" + std::to_string(rd()));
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
  return "Driver=SQLite3;Database=" + file_.generic_string();
}

#if defined(_WIN32)

// The statements of a script, each without its closing semicolon: split
// at the semicolons outside quotes and comments (the fixtures have no
// triggers, whose bodies hold semicolons of their own).
std::vector<std::string> Statements(const std::string& sql) {
  std::vector<std::string> all;
  std::string now;
  char quote = 0;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (quote != 0) {
      now += c;
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
      now += c;
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      while (i < sql.size() && sql[i] != '\n') ++i;
      now += '\n';
    } else if (c == ';') {
      if (now.find_first_not_of(" \t\r\n") != std::string::npos) all.push_back(now);
      now.clear();
    } else {
      now += c;
    }
  }
  if (now.find_first_not_of(" \t\r\n") != std::string::npos) all.push_back(now);
  return all;
}

// No sqlite3 program here: the SQLite driver runs the script, one statement
// after another, and stops at the first that fails.
void SqliteFixture::Exec(const std::string& sql) const {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  bool done = SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)) &&
              SQL_SUCCEEDED(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)) &&
              SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc));
  std::string text = connect_text();
  done = done && SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS,
                                                nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
  done = done && SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt));
  for (std::string& statement : Statements(sql)) {
    done = done && SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(statement.data()), SQL_NTS));
    if (done) SQLFreeStmt(stmt, SQL_CLOSE);
  }
  std::string why;
  const auto diagnose = [&why](SQLSMALLINT type, SQLHANDLE handle) {
    SQLCHAR state[6] = {}, words[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (why.empty() && handle != nullptr &&
        SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, state, &native, words, sizeof words, &length)))
      why = std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(words);
  };
  if (!done) {
    diagnose(SQL_HANDLE_STMT, stmt);
    diagnose(SQL_HANDLE_DBC, dbc);
  }
  if (stmt != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  if (dbc != SQL_NULL_HDBC) {
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  }
  if (env != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env);
  if (!done) throw std::runtime_error("the SQLite driver failed on the fixture SQL: " + why);
}

#else

void SqliteFixture::Exec(const std::string& sql) const {
  const auto script = dir_.path() / "script.sql";
  WriteFile(script, ".bail on\n" + sql + "\n");
  const std::string cmd = "sqlite3 '" + file_.string() + "' < '" + script.string() + "'";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("sqlite3 failed on the fixture SQL");
}

#endif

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

#if defined(_WIN32)

// The program started with its standard output and error in files; what is
// to run in a child on POSIX (a limit) has no place here, nor a user of no
// privilege.
ProgramResult RunProgram(const std::vector<std::string>& args, const std::filesystem::path& cwd, bool,
                         const std::function<void()>&) {
  TempDir io;
  const auto out_file = io / "out", err_file = io / "err";
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const auto open = [&](const std::filesystem::path& p, DWORD access, DWORD how) {
    return ::CreateFileW(p.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, how, 0, nullptr);
  };
  const HANDLE out = open(out_file, GENERIC_WRITE, CREATE_ALWAYS);
  const HANDLE err = open(err_file, GENERIC_WRITE, CREATE_ALWAYS);
  const HANDLE in = open(L"NUL", GENERIC_READ, OPEN_EXISTING);
  const std::wstring program = platform::PathFromUtf8(TALLYIMPORT_BIN).native();
  std::wstring line = L"\"" + program + L"\"";
  for (const auto& a : args) {
    // Quoted as the C runtime reads its arguments back.
    line += L" \"";
    std::size_t backslashes = 0;
    for (const wchar_t c : platform::Wide(a)) {
      if (c == L'\\') {
        ++backslashes;
        continue;
      }
      line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
      backslashes = 0;
      line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
  }
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = in;
  start.hStdOutput = out;
  start.hStdError = err;
  PROCESS_INFORMATION info{};
  ProgramResult r;
  if (::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       cwd.empty() ? nullptr : cwd.c_str(), &start, &info)) {
    ::WaitForSingleObject(info.hProcess, INFINITE);
    DWORD status = 0;
    ::GetExitCodeProcess(info.hProcess, &status);
    r.status = static_cast<int>(status);
    r.pid = static_cast<long>(info.dwProcessId);
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
  }
  ::CloseHandle(out);
  ::CloseHandle(err);
  ::CloseHandle(in);
  r.out = ReadFile(out_file);
  r.err = ReadFile(err_file);
  return r;
}

#else

ProgramResult RunProgram(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                         bool as_unprivileged, const std::function<void()>& in_child) {
  TempDir io;
  const auto out_file = io / "out", err_file = io / "err";
  // Everything the child needs is made before the fork: the tests' threads
  // (servers on loopback) may hold the allocator's lock while it is taken,
  // and the child must not allocate before it runs the program.
  std::string bin = ProgramUnderTest();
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

#endif

}  // namespace tally::test
