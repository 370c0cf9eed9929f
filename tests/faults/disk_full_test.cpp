// The disk fills up while the file is written: the run fails naming the file
// and the reason, the previous file stays, and no temporary file is left.

#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <gtest/gtest.h>

#include "faults/fault_support.h"

namespace tally {
namespace {

constexpr const char* kPrevious = "the previous file\r\n";

// A folder on a filesystem of its own, 16 KiB large, smaller than either
// file of the demo database.
class SmallDisk {
 public:
  SmallDisk() : folder_(dir_ / "disk") {
    std::filesystem::create_directory(folder_);
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16k,mode=0755") != 0)
      error_ = std::strerror(errno);
  }
  ~SmallDisk() {
    if (error_.empty()) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  const std::filesystem::path& folder() const { return folder_; }
  const std::string& error() const { return error_; }

 private:
  test::TempDir dir_;
  std::filesystem::path folder_;
  std::string error_;
};

struct Command {
  std::vector<std::string> args;
  std::string file;
};

std::vector<Command> Commands(const std::string& connect, const std::filesystem::path& out) {
  const std::vector<std::string> common = {"--connect", connect, "--out", out.string()};
  std::vector<Command> commands = {
      {{"masters"}, "Master.xml"},
      {{"daybook", "--from", "01/04/26", "--to", "30/04/26"}, "Transaction.xml"},
  };
  for (auto& c : commands) c.args.insert(c.args.end(), common.begin(), common.end());
  return commands;
}

void ExpectFailedAndNothingLost(const test::ProgramResult& r, const std::filesystem::path& out,
                                const std::string& file, const std::string& reason) {
  const std::string path = (out / file).string();
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(r.out, "Did not write " + path + ": Cannot write " + path + ": " + reason + "\n");
  EXPECT_EQ(test::ReadFile(out / file), kPrevious);
  EXPECT_EQ(test::FilesIn(out), std::set<std::string>{file});
}

TEST(DiskFull, ASmallFilesystemThatFillsUp) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small filesystem takes root";
  test::SqliteFixture db({test::DemoRows()});
  for (const auto& c : Commands(db.connect_text(), {})) {
    SmallDisk disk;
    ASSERT_EQ(disk.error(), "") << "cannot mount a small filesystem";
    test::WriteFile(disk.folder() / c.file, kPrevious);
    auto args = c.args;
    args.back() = disk.folder().string();
    const auto r = test::RunProgram(args);
    ExpectFailedAndNothingLost(r, disk.folder(), c.file, "No space left on device");
  }
}

TEST(DiskFull, AFileSizeLimitReachedWhileWriting) {
  test::SqliteFixture db({test::DemoRows()});
  for (const auto& c : Commands(db.connect_text(), {})) {
    test::TempDir out;
    test::WriteFile(out / c.file, kPrevious);
    auto args = c.args;
    args.back() = out.path().string();
    const auto r = test::RunProgram(args, {}, false, [] {
      // Past the limit a write fails with EFBIG instead of killing the program.
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{8192, 8192};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    ExpectFailedAndNothingLost(r, out.path(), c.file, "File too large");
  }
}

}  // namespace
}  // namespace tally
