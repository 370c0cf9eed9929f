#include <gtest/gtest.h>

#include "support/fixtures.h"
#include "support/full_disk.h"
#include "xml_output/envelope.h"
#include "xml_output/output_file.h"

namespace tally {
namespace {

using test::ReadFile;
using test::TempDir;

std::size_t FilesIn(const std::filesystem::path& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

TEST(OutputFile, EnvelopeAloneIsSeventeenLinesEndingInCrLf) {
  TempDir dir;
  OutputFile f(dir.path(), "Master.xml");
  WriteEnvelopeOpening(f);
  WriteEnvelopeClosing(f);
  f.Commit();
  const std::string s = ReadFile(dir / "Master.xml");
  EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 17);
  EXPECT_EQ(std::count(s.begin(), s.end(), '\r'), 17);
  EXPECT_EQ(s.substr(s.size() - 13), "</ENVELOPE>\r\n");
  EXPECT_EQ(s.substr(0, 12), "<ENVELOPE>\r\n");
}

TEST(OutputFile, ReplacesTheOldFileOnlyOnCommit) {
  TempDir dir;
  test::WriteFile(dir / "Master.xml", "old");
  {
    OutputFile f(dir.path(), "Master.xml");
    f.WriteLine("new");
    EXPECT_EQ(ReadFile(dir / "Master.xml"), "old");
    // Not committed: a run that fails half-way.
  }
  EXPECT_EQ(ReadFile(dir / "Master.xml"), "old");
  EXPECT_EQ(FilesIn(dir.path()), 1u) << "the temporary file is left behind";
  {
    OutputFile f(dir.path(), "Master.xml");
    f.WriteLine("new");
    f.Commit();
  }
  EXPECT_EQ(ReadFile(dir / "Master.xml"), "new\r\n");
  EXPECT_EQ(FilesIn(dir.path()), 1u);
}

// A file of many MiB, put on the disk in parts while it is written, holds
// every line in order; a disk that fills up after the first parts are on
// it still fails the file, and the old file stays.
TEST(OutputFile, ALargeFileIsWholeAndALateFailureStillReachesTheCaller) {
  TempDir dir;
  const auto write = [&dir](int lines) {
    OutputFile f(dir.path(), "Transaction.xml");
    for (int i = 0; i < lines; ++i) f.WriteLine(std::to_string(i) + std::string(90, 'x'));
    f.Commit();
  };
  write(300000);
  const std::string text = ReadFile(dir / "Transaction.xml");
  std::string expected;
  for (int i = 0; i < 300000; ++i) expected += std::to_string(i) + std::string(90, 'x') + "\r\n";
  EXPECT_TRUE(text == expected) << "the file differs from its lines (" << text.size() << " bytes)";

  test::FullDisk disk(20 << 20);
  try {
    write(400000);
    ADD_FAILURE() << "a file larger than the disk was committed";
  } catch (const OutputError& e) {
    EXPECT_EQ(e.what(), "Cannot write " + (dir / "Transaction.xml").string() + ": No space left on device");
  }
  EXPECT_EQ(disk.room(), 0u) << "the failure came before the disk was full";
  EXPECT_TRUE(ReadFile(dir / "Transaction.xml") == expected);
  EXPECT_EQ(FilesIn(dir.path()), 1u);
}

// A reader of the file while it is written is told the file's name and
// handed every byte the file holds, in order, lines longer than the buffer
// too; then told, once, that no more will come.
TEST(OutputFile, AReaderIsHandedEveryByteOfTheFileInOrder) {
  struct Recorder final : OutputReader {
    void Open(const std::filesystem::path& f) override { file = f; }
    void Read(std::string_view b) override {
      EXPECT_EQ(ends, 0) << "bytes after the end";
      bytes.append(b);
    }
    void End() override { ++ends; }
    std::filesystem::path file;
    std::string bytes;
    int ends = 0;
  } reader;
  TempDir dir;
  OutputFile f(dir.path(), "Transaction.xml", &reader);
  EXPECT_EQ(reader.file, dir / "Transaction.xml");
  for (int i = 0; i < 30000; ++i) f.WriteLine(std::to_string(i) + std::string(i % 5000 == 1 ? 300000 : 20, 'x'));
  EXPECT_EQ(reader.ends, 0);
  f.Commit();
  EXPECT_EQ(reader.ends, 1);
  EXPECT_GT(reader.bytes.size(), 2u << 20);
  EXPECT_TRUE(reader.bytes == ReadFile(dir / "Transaction.xml"));
}

TEST(OutputFile, AFolderThatIsNotThereNamesTheFileAndTheReason) {
  TempDir dir;
  try {
    OutputFile f(dir / "missing", "Master.xml");
    FAIL() << "no error";
  } catch (const OutputError& e) {
    EXPECT_EQ(e.file(), dir / "missing" / "Master.xml");
    EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos)
        << e.what();
  }
}

// A write that fails on its way to the disk (a disk that fills up at any
// point of the file: the first write, one inside a line, the last) reaches
// the caller as an OutputError naming the file and the reason, and the old
// file stays. (The failures of a real disk: tests/faults/disk_full_test.cpp.)
TEST(OutputFile, AWriteThatFailsReachesTheCaller) {
  const std::string line(100, 'x');
  const std::size_t whole = 1000 * (line.size() + 2);
  for (const std::size_t room : {std::size_t{0}, std::size_t{4096}, whole - 1}) {
    SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
    TempDir dir;
    test::WriteFile(dir / "Transaction.xml", "old");
    test::FullDisk disk(room);
    try {
      OutputFile f(dir.path(), "Transaction.xml");
      for (int i = 0; i < 1000; ++i) f.WriteLine(line);
      f.Commit();
      ADD_FAILURE() << "no error reached the caller";
    } catch (const OutputError& e) {
      EXPECT_EQ(e.file(), dir / "Transaction.xml");
      EXPECT_EQ(e.reason(), "No space left on device");
    }
    EXPECT_EQ(ReadFile(dir / "Transaction.xml"), "old");
    EXPECT_EQ(FilesIn(dir.path()), 1u);
  }
  // A disk with room for the whole file takes it.
  TempDir dir;
  test::FullDisk disk(whole);
  OutputFile f(dir.path(), "Transaction.xml");
  for (int i = 0; i < 1000; ++i) f.WriteLine(line);
  f.Commit();
  EXPECT_EQ(ReadFile(dir / "Transaction.xml").size(), whole);
}

}  // namespace
}  // namespace tally
