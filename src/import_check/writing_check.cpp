#include "import_check/writing_check.h"

#include <stdexcept>
#include <utility>

namespace tally::check {
namespace {
// The blocks that may wait for the check: the output file hands over a
// quarter of a MiB at a time, so about 1 MiB.
constexpr std::size_t kWaitingBlocks = 4;
}  // namespace

CheckWhileWriting::CheckWhileWriting(Rules rules, std::vector<std::filesystem::path> first)
    : check_(std::in_place, rules), first_(std::move(first)) {}

CheckWhileWriting::~CheckWhileWriting() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    give_up_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void CheckWhileWriting::Open(const std::filesystem::path& file) {
  if (thread_.joinable()) throw std::logic_error("CheckWhileWriting: one file only");
  file_ = file;
  thread_ = std::thread([this] { Work(); });
}

void CheckWhileWriting::Read(std::string_view bytes) {
  if (!thread_.joinable()) throw std::logic_error("CheckWhileWriting: bytes before the file was opened");
  if (bytes.empty()) return;
  std::string block;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ended_ || waiting_.size() < kWaitingBlocks; });
    // A check that has ended early (it found the file cannot be read) has
    // said why; the rest of the file is not for it.
    if (ended_) return;
    if (!spare_.empty()) {
      block = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  block.assign(bytes);
  {
    const std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(block));
  }
  changed_.notify_all();
}

// The check's thread. Whatever it meets is kept for Finish, which throws it
// on the run's thread.
void CheckWhileWriting::Work() {
  try {
    for (const auto& f : first_) check_->Scan(f);
    check_->Open(file_);
    for (;;) {
      std::string block;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return give_up_ || written_ || !waiting_.empty(); });
        if (give_up_) break;
        if (waiting_.empty()) {
          lock.unlock();
          check_->Close();
          report_ = check_->Finish();
          check_.reset();
          break;
        }
        block = std::move(waiting_.front());
        waiting_.pop_front();
      }
      changed_.notify_all();
      check_->Feed(block);
      const std::lock_guard lock(mutex_);
      spare_.push_back(std::move(block));
    }
  } catch (...) {
    const std::lock_guard lock(mutex_);
    error_ = std::current_exception();
  }
  {
    const std::lock_guard lock(mutex_);
    ended_ = true;
    waiting_.clear();
    spare_.clear();
  }
  changed_.notify_all();
}

void CheckWhileWriting::End() {
  if (!thread_.joinable()) throw std::logic_error("CheckWhileWriting: no file was written");
  {
    const std::lock_guard lock(mutex_);
    written_ = true;
  }
  changed_.notify_all();
}

CheckReport CheckWhileWriting::Finish() {
  End();
  thread_.join();
  if (error_) std::rethrow_exception(error_);
  return std::move(report_);
}

}  // namespace tally::check
