#include <cstdlib>

#include <gtest/gtest.h>

#include "app/command_table.h"
#include "app/tally_options.h"
#include "support/fixtures.h"

namespace tally {
namespace {

using test::ReadFile;
using test::RunProgram;
using test::SqliteFixture;
using test::TempDir;

std::string Fixture() { return ReadFile(test::TestData("exports/masters/fixture.sql")); }

TEST(MastersCommand, WritesTheFileAndSaysWhatItHolds) {
  SqliteFixture db({Fixture()});
  TempDir out;
  const auto r = RunProgram({"masters", "--connect", db.connect_text(), "--out", out.path().string()});
  // Written, with problems: the fixture's Null names, and what the check found.
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(ReadFile(out / "Master.xml"), ReadFile(test::TestData("exports/golden/Master.xml")));
  EXPECT_NE(r.out.find("Wrote " + (out / "Master.xml").string()), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("stock items            6\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("7 problems:"), std::string::npos) << r.out;
  // Not a terminal: plain progress lines, throttled, the last one shown.
  EXPECT_NE(r.err.find("Processing customer type 0 of 5\n"), std::string::npos) << r.err;
  // The last says all were done, where the window's label says the last it was at.
  EXPECT_TRUE(r.err.ends_with("Processing Items 6 of 7\nProcessing Items 7 of 7\n")) << r.err;
}

TEST(MastersCommand, WritesIntoTheCurrentFolderByDefault) {
  SqliteFixture db({});
  TempDir cwd;
  const auto r = RunProgram({"masters", "--connect=" + db.connect_text()}, cwd.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(cwd / "Master.xml"));
}

TEST(MastersCommand, AnUnwritableFolderFailsWithTheFileNamedAndKeepsTheOldFile) {
  SqliteFixture db({Fixture()});
  TempDir out;
  test::WriteFile(out / "Master.xml", "older file");
  std::filesystem::permissions(out.path(), std::filesystem::perms::owner_all |
                                               std::filesystem::perms::group_read |
                                               std::filesystem::perms::group_exec |
                                               std::filesystem::perms::others_read |
                                               std::filesystem::perms::others_exec);
  std::filesystem::permissions(out.path(), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  const auto r = RunProgram({"masters", "--connect", db.connect_text(), "--out", out.path().string()},
                            {}, /*as_unprivileged=*/true);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("Did not write " + (out / "Master.xml").string() +
                       ": Cannot write " + (out / "Master.xml").string() + ": Permission denied"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("account groups"), std::string::npos) << "counts of a file not written";
  EXPECT_EQ(ReadFile(out / "Master.xml"), "older file");
}

// The data source tried, without its password, what the driver said and
// what to do, on standard error; nothing written.
TEST(MastersCommand, ADatabaseThatCannotBeOpenedIsExplainedWithoutItsPassword) {
  const std::string secret = "PWD={s3cr;et}}pw}";
  const struct {
    std::string connect, tried, driver, advice;
  } cases[] = {
      {"DSN=Office;UID=tally;" + secret, "DSN=Office;UID=tally;PWD=***", "[IM002] ",
       "Define the data source \"Office\" in ~/.odbc.ini or /etc/odbc.ini, or start the program "
       "with --connect; see the README. No data source is defined here.\n"},
      {"Driver=SQLite3;Database=/nonexistent/folder/x.db;" + secret,
       "Driver=SQLite3;Database=/nonexistent/folder/x.db;PWD=***", "[HY000] [SQLite]",
       "Check the connection text given with --connect (the database, server, user and password "
       "it names); see the README.\n"},
      {"Driver={No Such Driver};Password=s3cr;et", "Driver={No Such Driver};Password=***;***",
       "[01000] [unixODBC][Driver Manager]Can't open lib 'No Such Driver'",
       "Install the ODBC driver \"No Such Driver\" (the installed drivers are named in "
       "/etc/odbcinst.ini), or start the program with another --connect; see the README.\n"},
      {"UID=tally;" + secret, "UID=tally;PWD=***", "[IM002] ",
       "Name a data source (DSN=Office) or a driver (Driver=...) in --connect; see the README.\n"},
  };
  for (const auto& c : cases) {
    TempDir out;
    const auto r = RunProgram({"masters", "--connect", c.connect, "--out", out.path().string()});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("tallyimport: cannot open the database (" + c.tried + "): " + c.driver),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("\n" + c.advice), std::string::npos) << r.err;
    EXPECT_EQ((r.out + r.err).find("s3cr"), std::string::npos) << r.out << r.err;
    EXPECT_FALSE(std::filesystem::exists(out / "Master.xml"));
  }
}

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

TEST(MastersCommand, ExitStatuses) {
  const struct {
    std::vector<std::string> args;
    int status;
    std::string says;
  } cases[] = {
      {{"masters", "--connect", "DSN=NoSuchDataSource"}, 1, "cannot open the database (DSN=NoSuchDataSource): [IM002]"},
      {{"masters", "--bogus"}, 2, "unknown option --bogus"},
      {{"masters", "--out"}, 2, "--out needs a value"},
      {{"masters", "extra"}, 2, "masters takes no argument: extra"},
      {{"masters", "--year-window", "19x"}, 2, "--year-window takes a whole number"},
      {{"nosuchcommand"}, 2, "unknown command nosuchcommand"},
      // Options without a command are the export window's.
      {{"--bogus"}, 2, "unknown option --bogus"},
      {{"--connect"}, 2, "--connect needs a value"},
  };
  for (const auto& c : cases) {
    const auto r = RunProgram(c.args);
    EXPECT_EQ(r.status, c.status) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

// Every help fits a terminal of 80 columns, and every option of a command is
// in its usage line; the commands come in the order of the work.
TEST(Help, FitsEightyColumnsAndNamesEveryOption) {
  const auto top = RunProgram({"--help"});
  EXPECT_EQ(top.status, 0);
  const std::string commands = top.out.substr(top.out.find("Commands:\n"));
  EXPECT_TRUE(commands.starts_with(
      "Commands:\n"
      "  masters     write Master.xml: account groups, ledgers, units, stock groups and\n"
      "              items\n"
      "  daybook     write Transaction.xml: the invoices and vouchers of a date range\n"
      "  check       check Master.xml and Transaction.xml for what Tally would reject\n"
      "  send        send an import file to a running Tally server and report what it\n"
      "              took\n"
      "  companies   list the companies a running Tally server has open\n"
      "  push        send the rows of a workbook to a running Tally server as stock\n"
      "              items\n"
      "  reconcile   compare the company's vouchers in Tally with the database, voucher\n"
      "              by voucher\n\n"))
      << commands;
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

TEST(MastersCommand, HelpListsTheOptionsAndSettings) {
  const auto top = RunProgram({"--help"});
  EXPECT_EQ(top.status, 0);
  EXPECT_NE(top.out.find("masters"), std::string::npos);
  const auto r = RunProgram({"masters", "--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* word : {"--connect TEXT", "DSN=Office", "--out DIR", "--year-window YEAR", "Exit status"})
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

}  // namespace
}  // namespace tally
