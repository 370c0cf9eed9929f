#include <gtest/gtest.h>

#include <algorithm>

#include "exports/masters/master_run.h"
#include "support/fixtures.h"
#include "support/full_disk.h"

namespace tally {
namespace {

using test::ReadFile;
using test::RecordingHost;
using test::SqliteFixture;
using test::TempDir;

struct MasterRun {
  explicit MasterRun(const SqliteFixture& db) {
    session.emplace(test::SettingsFor(db.connect_text(), out.path()));
  }
  RunReport Run() { return ExportMasters(*session, host); }
  std::string File() const { return ReadFile(out / "Master.xml"); }

  TempDir out;
  std::optional<ExportSession> session;
  RecordingHost host;
};

std::string Fixture() {
  return ReadFile(test::TestData("exports/masters/fixture.sql"));
}

TEST(ExportMasters, WholeFileAsExpected) {
  SqliteFixture db({Fixture()});
  MasterRun run(db);
  const RunReport report = run.Run();
  ASSERT_TRUE(report.written) << report.failure;
  test::ExpectSameAsGolden(run.File(), "exports/golden/Master.xml");

  // The masters that cannot be written without a name are left out and said,
  // and so are the customer types that no section takes.
  EXPECT_EQ(report.problems,
            (std::vector<std::string>{
                "account groups (negative codes): a customer type was left out: its custtype is "
                "empty (Null)",
                "account groups: customer type Orphan negative (ctcode -6) has no account group: "
                "no customer type of parentcode 99 was found",
                "account groups: customer type Code zero (ctcode 0) has no account group: its "
                "ctcode is neither below nor above 0",
                "ledgers: a customer was left out: its cname is empty (Null)",
                "ledgers: customer Gamma Untyped has no customer type; its ledger was put under "
                "Sundry Debtors",
                "stock groups: an item type was left out: its ittypename is empty (Null)",
                "stock items: a part was left out: its partname is empty (Null)",
                "stock items: part No Type Part (partcode 4) has no stock item: no item type of "
                "ptype 99 was found",
                "stock items: part No Unit Part (partcode 5) has no stock item: no unit of ucode "
                "99 was found",
            }));
}

// A text whose bytes are not UTF-8 is written with each such byte read as
// Windows-1252 (not dropped, so that two names that differ in them stay two
// ledgers), and each is a problem naming its table, column, row key and
// bytes; the rest of the file is what it always was.
TEST(ExportMasters, ATextThatIsNotUtf8IsNamedWithItsRow) {
  SqliteFixture db({Fixture(),
                    "update customerdetail set cname = cname || cast(x'80' as text) where ccode = 1;"
                    "update customerdetail set cname = cname || cast(x'ff' as text) where ccode = 2;"
                    "update customerdetail set haddress = haddress || cast(x'e282' as text) "
                    "where ccode = 3;"
                    "update unit set uname = uname || char(128512) where unit_code = 7;"});
  MasterRun run(db);
  const RunReport report = run.Run();
  ASSERT_TRUE(report.written) << report.failure;
  std::string expected = ReadFile(test::TestData("exports/golden/Master.xml"));
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"Zeta &amp; Sons &quot;Ltd&quot;", "Zeta &amp; Sons &quot;Ltd&quot;&#8364;"},
           {"Alpha Traders", "Alpha Traders&#255;"},
           {"Rua de Our&#233;m", "Rua de Our&#233;m&#226;&#8218;"},
           {"Kg &amp; &lt;g&gt;", "Kg &amp; &lt;g&gt;&#128512;"}})
    for (auto at = expected.find(from); at != std::string::npos; at = expected.find(from, at + to.size()))
      expected.replace(at, from.size(), to);
  EXPECT_EQ(run.File(), expected);
  const std::vector<std::string> invalid(report.problems.end() - 3, report.problems.end());
  EXPECT_EQ(invalid,
            (std::vector<std::string>{
                "customerdetail.cname of ccode 2, addcode 1 is not UTF-8: its bytes 41 6C 70 68 61 "
                "20 54 72 61 64 65 72 73 FF were read as \"Alpha Traders\xC3\xBF\"",
                "customerdetail.haddress of ccode 3, addcode 1 is not UTF-8: its bytes 52 75 61 20 "
                "64 65 20 4F 75 72 C3 A9 6D E2 82 were read as \"Rua de Our\xC3\xA9m\xC3\xA2\xE2\x80\x9A\"",
                "customerdetail.cname of ccode 1, addcode 1 is not UTF-8: its bytes 5A 65 74 61 20 "
                "26 20 53 6F 6E 73 20 22 4C 74 64 22 80 were read as \"Zeta & Sons \"Ltd\"\xE2\x82\xAC\""}));
  EXPECT_EQ(report.problems.size(), 9u + 3u);
}

// A database kept in another code page holds many such texts: the first
// are named with their rows, the others counted, each text once however
// often it is read.
TEST(ExportMasters, ManyTextsThatAreNotUtf8AreNamedUpToABoundAndCounted) {
  SqliteFixture db({Fixture(),
                    "with recursive n(i) as (select 100 union all select i + 1 from n where i < 124) "
                    "insert into customerdetail (ccode, addcode, cname, customertype) select i, 1, "
                    "'N' || i || cast(x'e9' as text), 'Sundry Debtors' from n;"});
  MasterRun run(db);
  const RunReport report = run.Run();
  ASSERT_TRUE(report.written) << report.failure;
  const auto named = std::count_if(report.problems.begin(), report.problems.end(), [](const std::string& p) {
    return p.rfind("customerdetail.cname of ccode 1", 0) == 0;
  });
  EXPECT_EQ(named, 20);
  EXPECT_EQ(report.problems.back(),
            "5 more texts of customerdetail.cname are not UTF-8 (the first 20 are named)");
}

TEST(ExportMasters, ProgressCountsFromZeroPerSection) {
  SqliteFixture db({Fixture()});
  MasterRun run(db);
  run.Run();
  const auto& p = run.host.progress;
  ASSERT_GE(p.size(), 4u);
  // Section 1 has five top-level groups, then section 2 starts again at 0.
  EXPECT_EQ(std::vector<std::string>(p.begin(), p.begin() + 6),
            (std::vector<std::string>{
                "Processing customer type 0 of 5", "Processing customer type 1 of 5",
                "Processing customer type 2 of 5", "Processing customer type 3 of 5",
                "Processing customer type 4 of 5", "Processing customer type 0 of 3"}));
  EXPECT_EQ(p.back(), "Processing Items 6 of 7");
  // Once after the envelope, once per record.
  EXPECT_EQ(run.host.events, 1 + static_cast<int>(p.size()));
}

TEST(ExportMasters, EmptyTablesGiveTheFixedLedgersOnly) {
  SqliteFixture db({});
  MasterRun run(db);
  const RunReport report = run.Run();
  ASSERT_TRUE(report.written);
  EXPECT_TRUE(report.problems.empty());
  EXPECT_TRUE(run.host.progress.empty());
  test::ExpectSameAsGolden(run.File(), "exports/golden/Master-empty.xml");
}

TEST(ExportMasters, ASecondRunReplacesTheFile) {
  SqliteFixture db({Fixture()});
  MasterRun run(db);
  run.Run();
  db.Exec("delete from partlist; delete from unit;");
  ASSERT_TRUE(run.Run().written);
  const std::string file = run.File();
  EXPECT_EQ(file.find("<UNIT"), std::string::npos);
  EXPECT_EQ(file.find("<STOCKITEM"), std::string::npos);
}

TEST(ExportMasters, AnOutputFolderThatIsNotAFolderFailsTheRun) {
  SqliteFixture db({Fixture()});
  MasterRun run(db);
  test::WriteFile(run.out / "plain-file", "");
  Settings s = run.session->settings();
  s.out_dir = run.out / "plain-file";
  ExportSession session(s);
  const RunReport report = ExportMasters(session, run.host);
  EXPECT_FALSE(report.written);
  EXPECT_EQ(report.failure,
            "Cannot write " + (s.out_dir / "Master.xml").string() + ": " + test::NotAFolderWords());
}

// A disk that fills up part way through the file fails the run with the
// file and the reason; the previous file stays and no temporary file is
// left.
TEST(ExportMasters, ADiskThatFillsUpFailsTheRunAndKeepsThePreviousFile) {
  SqliteFixture db({Fixture()});
  MasterRun run(db);
  test::WriteFile(run.out / "Master.xml", "the previous file");
  {
    test::FullDisk disk(4096);
    const RunReport report = run.Run();
    EXPECT_FALSE(report.written);
    EXPECT_EQ(report.failure, "Cannot write " + (run.out / "Master.xml").string() + ": No space left on device");
  }
  EXPECT_EQ(run.File(), "the previous file");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(run.out.path()), {}), 1);
}

}  // namespace
}  // namespace tally
