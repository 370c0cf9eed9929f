// The compound file that an .xls is, read through each system's side of
// the seam (libgsf on POSIX, Windows' structured storage under Wine): its
// streams by name, read from where asked, in the small sectors of the mini
// stream and in the large ones alike; and on Windows, a workbook that
// another program holds open for writing.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#endif

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "spreadsheet_push/compound_file.h"
#include "spreadsheet_push/compound_file_writer.h"
#include "support/fixtures.h"

namespace tally {
namespace {

using Streams = std::vector<std::pair<std::string, std::string>>;
using test::WriteCompoundFile;

std::string Bytes(std::size_t count, int seed) {
  std::string s(count, '\0');
  for (std::size_t i = 0; i < count; ++i) s[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(seed)) % 251);
  return s;
}

std::string ReadOf(const CompoundStream& stream, std::uint64_t at, std::size_t count, bool& read) {
  std::string out(count, '\0');
  read = stream.Read(at, count, out.data());
  return out;
}

TEST(CompoundFile, StreamsAreReadByNameFromWhereAsked) {
  test::TempDir dir;
  const std::string small = Bytes(300, 1), large = Bytes(9000, 2);  // the mini stream's, and sectors of their own
  WriteCompoundFile(dir / "book.xls", {{"Book", small}, {"Workbook", large}});
  const std::optional<CompoundFile> file = CompoundFile::Open(dir / "book.xls");
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->Stream("EncryptedPackage"));
  for (const auto& [name, bytes] : Streams{{"Book", small}, {"Workbook", large}}) {
    const std::optional<CompoundStream> stream = file->Stream(name);
    ASSERT_TRUE(stream) << name;
    EXPECT_EQ(stream->size(), bytes.size()) << name;
    bool read = false;
    EXPECT_EQ(ReadOf(*stream, 0, bytes.size(), read), bytes) << name;
    EXPECT_TRUE(read) << name;
    // Back and forth, as the records are read.
    EXPECT_EQ(ReadOf(*stream, 250, 40, read), bytes.substr(250, 40)) << name;
    EXPECT_EQ(ReadOf(*stream, 10, 4, read), bytes.substr(10, 4)) << name;
    EXPECT_TRUE(read) << name;
    ReadOf(*stream, bytes.size() - 2, 4, read);
    EXPECT_FALSE(read) << name << ": past its end";
  }
  std::ofstream(dir / "text.xls") << "Name,Group\nBolt,Hardware\n";
  EXPECT_FALSE(CompoundFile::Open(dir / "text.xls"));
  EXPECT_FALSE(CompoundFile::Open(dir / "none.xls"));
}

#if defined(_WIN32)
// The spreadsheet program keeps the workbook it has open locked against
// writing by others: the file is read all the same.
TEST(CompoundFile, AWorkbookHeldOpenForWritingIsRead) {
  test::TempDir dir;
  const std::string large = Bytes(9000, 3);
  WriteCompoundFile(dir / "open.xls", {{"Workbook", large}});
  const HANDLE held = CreateFileW((dir / "open.xls").c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const std::optional<CompoundFile> file = CompoundFile::Open(dir / "open.xls");
  ASSERT_TRUE(file);
  const std::optional<CompoundStream> stream = file->Stream("Workbook");
  ASSERT_TRUE(stream);
  bool read = false;
  EXPECT_EQ(ReadOf(*stream, 0, large.size(), read), large);
  EXPECT_TRUE(read);
  CloseHandle(held);
}
#endif

}  // namespace
}  // namespace tally
