#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "import_check/check.h"
#include "xml_output/output_file.h"

namespace tally::check {

// The check of a file while a run writes it. The run's output file hands
// over its bytes as they go to the file; a thread of the check's own reads
// them (Check::Open, Feed, Close) while the run goes on, so that the check
// ends soon after the file does and the file is never read again. What
// waits between the two is a few blocks of bytes: when the check falls
// behind, the run waits for it. Files named to be read first (Master.xml
// beside a day-book) are read from the disk by that thread before the
// written one, and checked with it.
class CheckWhileWriting final : public OutputReader {
 public:
  explicit CheckWhileWriting(Rules rules, std::vector<std::filesystem::path> first = {});
  // A check not finished (the run failed or threw) is given up.
  ~CheckWhileWriting() override;
  CheckWhileWriting(const CheckWhileWriting&) = delete;
  CheckWhileWriting& operator=(const CheckWhileWriting&) = delete;

  // OutputReader: the file is made, and its bytes go to it. Open starts the
  // check's thread; Read waits while the blocks waiting are many. After End
  // the check's thread reads the last bytes and makes its report while the
  // file goes to the disk, and lets go of what the check held.
  void Open(const std::filesystem::path& file) override;
  void Read(std::string_view bytes) override;
  void End() override;

  // Once the file is complete (End is implied): waits for the check of its
  // last bytes and gives the report of the check. Throws what the check met
  // on its thread: NotAnImportFile as Check::Scan does, or any other error.
  CheckReport Finish();

  // The files read before the written one.
  const std::vector<std::filesystem::path>& first() const { return first_; }

 private:
  void Work();

  std::optional<Check> check_;  // until its report is made
  CheckReport report_;
  std::vector<std::filesystem::path> first_;
  std::filesystem::path file_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> waiting_;  // blocks read from the file, not yet checked
  std::vector<std::string> spare_;   // blocks checked, to be filled again
  bool written_ = false;             // the last block has been handed over
  bool give_up_ = false;
  bool ended_ = false;               // the thread has done all it will do
  std::exception_ptr error_;
  std::thread thread_;
};

}  // namespace tally::check
