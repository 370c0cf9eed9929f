#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "exports/daybook/daybook_run.h"
#include "exports/run_host.h"
#include "exports/session.h"

namespace tally::test {

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A SQLite database file built from SQL texts, reached through the SQLite
// ODBC driver. By default the schema of the demo database comes first.
class SqliteFixture {
 public:
  explicit SqliteFixture(const std::vector<std::string>& sql_texts, bool with_schema = true);
  std::string connect_text() const;
  const std::filesystem::path& file() const { return file_; }
  // Runs more SQL on the file (to change it between runs).
  void Exec(const std::string& sql) const;

 private:
  TempDir dir_;
  std::filesystem::path file_;
};

std::string ReadFile(const std::filesystem::path& p);
void WriteFile(const std::filesystem::path& p, const std::string& content);
// A checked-in file of the tests, by its path under tests/.
std::filesystem::path TestData(const std::string& relative);

// The settings of a run on this database that writes into this folder.
inline Settings SettingsFor(std::string connect_text, std::filesystem::path out_dir) {
  Settings s;
  s.connect_text = std::move(connect_text);
  s.out_dir = std::move(out_dir);
  return s;
}
std::string SchemaSql();

// Compares a whole output with a checked-in expected file, byte for byte;
// an .xml output must also be well-formed (support/xml_check.h).
// With TALLY_UPDATE_GOLDEN=1 in the environment the expected file is
// rewritten instead. On a difference the actual file is kept beside the
// build and the first differing line is shown.
void ExpectSameAsGolden(const std::string& actual, const std::string& golden_relative);

// Runs the tallyimport program with these arguments; returns its exit
// status and what it printed.
struct ProgramResult {
  int status = -1;
  std::string out;
  std::string err;
  long pid = 0;  // the program's process id, which it ran as
};
// in_child, when given, runs in the child just before the program starts
// (to set a limit on it).
ProgramResult RunProgram(const std::vector<std::string>& args,
                         const std::filesystem::path& cwd = {}, bool as_unprivileged = false,
                         const std::function<void()>& in_child = {});

// A run host that keeps what it was told.
class RecordingHost : public RunHost {
 public:
  void SetProgress(const std::string& text, std::int64_t, std::int64_t) override {
    progress.push_back(text);
  }
  void ProcessEvents() override { ++events; }

  std::vector<std::string> progress;
  int events = 0;
};

// A day-book run of every kind over the range of the two texts, their
// two-digit years read through the session's window.
inline DayBookRequest DayBookOf(const ExportSession& session, std::string_view from, std::string_view to) {
  return DayBookRequest{DayRange::Of(session.dates(), from, to)};
}

}  // namespace tally::test
