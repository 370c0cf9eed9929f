#include <cstdlib>

#include <gtest/gtest.h>

#include "app/command_table.h"
#include "app/tally_options.h"
#include "support/fixtures.h"

namespace tally {
namespace {

using test::RunProgram;
using test::TempDir;

// The command line's cases that compare a whole output: cases/*.case, run by
// cases_test.cpp. Here: what a case file cannot set up.

// A data source that does not exist: those that do are named, the user's and
// the system's, so that a name mistyped shows.
TEST(MastersCommand, ADataSourceNotDefinedNamesThoseThatAre) {
  TempDir odbc;
  test::WriteFile(odbc / "odbc.ini", "[Books2024]\nDriver=SQLite3\nDatabase=/nonexistent/b.db\n");
  test::WriteFile(odbc / "user-odbc.ini", "[Office]\nDriver=SQLite3\nDatabase=/nonexistent/o.db\n");
  std::filesystem::copy_file(std::filesystem::path(std::getenv("ODBCSYSINI")) / "odbcinst.ini",
                             odbc / "odbcinst.ini");
  const auto r = RunProgram({"masters", "--connect", "DSN=Ofice"}, {}, false, [&odbc] {
    ::setenv("ODBCSYSINI", odbc.path().c_str(), 1);
    ::setenv("ODBCINI", (odbc / "user-odbc.ini").c_str(), 1);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "tallyimport: cannot open the database (DSN=Ofice): [IM002] [unixODBC][Driver Manager]Data "
            "source name not found and no default driver specified (native 0)\n"
            "Define the data source \"Ofice\" in ~/.odbc.ini or /etc/odbc.ini, or start the program with "
            "--connect; see the README. The data sources defined here are: Office, Books2024.\n");
}

// A Tally URL without a port is Tally's 9000, not HTTP's 80.
TEST(TallyUrl, APortLeftOutIsTallys) {
  const struct {
    std::string given, url;
  } cases[] = {
      {"127.0.0.1", "http://127.0.0.1:9000"},
      {"http://127.0.0.1", "http://127.0.0.1:9000"},
      {"http://tally.local/", "http://tally.local:9000/"},
      {"http://user@tally.local?x", "http://user@tally.local:9000?x"},
      {"http://[::1]/", "http://[::1]:9000/"},
      // a port given stays
      {"localhost:9001", "http://localhost:9001"},
      {"http://[::1]:80/", "http://[::1]:80/"},
      {"http://user:pw@host:8000", "http://user:pw@host:8000"},
      {"https://tally.example", "https://tally.example"},
  };
  for (const auto& c : cases) EXPECT_EQ(cli::TallyUrl(c.given), c.url) << c.given;
  EXPECT_EQ(cli::UnreachableTally("http://[::1]:9000/"),
            "The Tally server at http://[::1]:9000/ cannot be reached. Is Tally running with its HTTP port 9000 on?");
}

// Every help fits a terminal of 80 columns, and every option of a command is
// in its usage line. (The helps' whole texts: cases/help.case and the
// commands' cases/*-help.case.)
TEST(Help, FitsEightyColumnsAndNamesEveryOption) {
  const auto top = RunProgram({"--help"});
  EXPECT_EQ(top.status, 0);
  std::vector<std::pair<std::string, std::string>> helps = {{"tallyimport --help", top.out}};
  for (const auto& c : cli::Commands()) {
    const auto r = RunProgram({c.name, "--help"});
    EXPECT_EQ(r.status, 0) << c.name;
    helps.emplace_back(c.name, r.out);
    const std::string usage = r.out.substr(0, r.out.find("\n\n"));
    for (const auto& o : c.options()) {
      if (o.name == "--help") continue;
      EXPECT_NE(usage.find(o.name + (o.value_name.empty() ? "" : " " + o.value_name)), std::string::npos)
          << c.name << " " << o.name << "\n" << usage;
    }
  }
  for (const auto& [name, text] : helps)
    for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
      end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      EXPECT_LE(end - at, 80u) << name << ": " << text.substr(at, end - at);
    }
  // Wrapped at words, never inside one.
  EXPECT_EQ(cli::WrapAt(74, "a longword b"), "a\n" + std::string(74, ' ') + "longword\n" + std::string(74, ' ') + "b\n");
}

}  // namespace
}  // namespace tally
