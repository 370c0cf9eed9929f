// The platform's seams, on POSIX and (under Wine) on Windows alike: file
// names in UTF-8 whatever their characters, the output file put in place
// in one step, and the temporary files of a run that no longer runs.

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/helper_process.h"
#include "platform/paths.h"
#include "platform/temporary_files.h"
#include "support/fixtures.h"
#include "xml_output/output_file.h"

namespace tally {
namespace {

using test::ReadFile;
using test::TempDir;

std::vector<std::string> NamesIn(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(platform::Utf8Name(e.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

// A company's folder named in Hindi, with the rupee sign, with blanks and
// with letters of other scripts: the file is written there under its name,
// and the name reads back as the UTF-8 it was given in.
TEST(FileNames, AFolderNamedInAnyScriptHoldsTheOutputFile) {
  for (const std::string folder : {"हिन्दी ₹ कंपनी", "Société Générale", "株式会社", "plain"}) {
    TempDir dir;
    const std::filesystem::path company = dir.path() / platform::PathFromUtf8(folder);
    std::filesystem::create_directory(company);
    ASSERT_EQ(NamesIn(dir.path()), std::vector<std::string>{folder});
    EXPECT_EQ(platform::Utf8Name(company.filename()), folder);
    {
      OutputFile f(company, "Master.xml");
      f.WriteLine("<ENVELOPE>");
      f.Commit();
    }
    EXPECT_EQ(NamesIn(company), std::vector<std::string>{"Master.xml"}) << folder;
    EXPECT_EQ(ReadFile(company / "Master.xml"), "<ENVELOPE>\r\n") << folder;
  }
}

TEST(FileNames, AStreamOpensAFileOfAnyName) {
  TempDir dir;
  const auto file = dir.path() / platform::PathFromUtf8("बिक्री ₹.csv");
  test::WriteFile(file, "a,b\n");
  std::FILE* f = platform::OpenStream(file, "rb");
  ASSERT_NE(f, nullptr);
  char buf[8] = {};
  EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 4u);
  std::fclose(f);
  EXPECT_EQ(platform::OpenStream(dir.path() / "missing.csv", "rb"), nullptr);
}

// The new file takes the old one's place, which is gone; the name the new
// file was written under is free again.
TEST(PutInPlace, ReplacesAFileOfThatName) {
  TempDir dir;
  test::WriteFile(dir / "Master.xml", "old");
  test::WriteFile(dir / ".Master.xml.abcdef", "new");
  EXPECT_FALSE(platform::PutInPlace(dir / ".Master.xml.abcdef", dir / "Master.xml"));
  EXPECT_EQ(ReadFile(dir / "Master.xml"), "new");
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"Master.xml"});
  // A file that is not there is the system's error, in its words.
  const std::error_code missing = platform::PutInPlace(dir / "none", dir / "Master.xml");
  EXPECT_TRUE(missing);
  EXPECT_FALSE(missing.message().empty());
  EXPECT_EQ(ReadFile(dir / "Master.xml"), "new");
}

// A temporary file that a running program holds is not taken for one that
// a killed run left behind; one that nobody holds goes, and so does not a
// file whose name only looks like one.
TEST(LeftTemporaryFiles, OnlyThoseNoProgramHoldsAreRemoved) {
  TempDir dir;
  test::WriteFile(dir / ".Master.xml.Left01", "left by a killed run");
  test::WriteFile(dir / ".Master.xml.toolong1", "not a temporary file's name");
  test::WriteFile(dir / ".Transaction.xml.Left02", "another file's");
  int fd = -1;
  std::error_code error;
  HeldTemporaryFile held = HeldTemporaryFile::Make((dir.path() / ".Master.xml.XXXXXX").string(), fd, error);
  ASSERT_GE(fd, 0) << error.message();
  const std::string held_name = platform::Utf8Name(platform::PathFromUtf8(held.path()).filename());
  RemoveLeftTemporaryFiles(dir.path(), "Master.xml");
  std::vector<std::string> expected{".Master.xml.toolong1", ".Transaction.xml.Left02", held_name};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(NamesIn(dir.path()), expected);
  std::FILE* f = ::fdopen(fd, "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  held.Release();
  RemoveLeftTemporaryFiles(dir.path(), "Master.xml");
  EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{".Master.xml.toolong1", ".Transaction.xml.Left02"}));
}

// The helper is the program, started with the workbook's name among its
// arguments: a name with blanks, an ampersand, brackets and letters of any
// script reaches it whole (on Windows, through one command line that the
// helper splits again), and it reads that file.
TEST(HelperProcess, AFileOfAnyNameReachesTheHelperWhole) {
  TempDir dir;
  const auto folder = dir.path() / platform::PathFromUtf8("बही खाता ₹ (2026)");
  std::filesystem::create_directory(folder);
  for (const std::string name : {"items & more.csv", "माल.csv", "plain.csv"}) {
    const auto file = folder / platform::PathFromUtf8(name);
    test::WriteFile(file, "Name,Group,Unit\nBolt,Hardware,Nos\n");
    const HelperOutcome outcome =
        RunHelper({"--read-workbook-for-parent", platform::Utf8Name(file), "2", "3", "0", "0"});
    ASSERT_TRUE(outcome.started) << name;
    EXPECT_TRUE(outcome.succeeded) << name;
    EXPECT_NE(outcome.output.find("Hardware"), std::string::npos) << name;
    EXPECT_EQ(outcome.output.find("Cannot read"), std::string::npos) << name << ": " << outcome.output;
  }
}

}  // namespace
}  // namespace tally
