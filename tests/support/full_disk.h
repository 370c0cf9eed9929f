#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <string_view>

#include "xml_output/output_file.h"

namespace tally::test {

// A disk with room for so many bytes, in this process: while it lives, the
// output files made write through it, their bytes go to their files until
// the room is used up, and the write that does not fit fails as a full
// disk's does (ENOSPC), having written what fitted. The room is shared by
// every file, as a disk's is.
class FullDisk final : public OutputWriter {
 public:
  explicit FullDisk(std::size_t room) : room_(room), previous_(SetOutputWriter(this)) {}
  ~FullDisk() override { SetOutputWriter(previous_); }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  int Write(std::FILE* stream, std::string_view bytes) override {
    const std::size_t fits = bytes.size() < room_ ? bytes.size() : room_;
    if (std::fwrite(bytes.data(), 1, fits, stream) != fits) return errno != 0 ? errno : EIO;
    room_ -= fits;
    return fits == bytes.size() ? 0 : ENOSPC;
  }
  std::size_t room() const { return room_; }

 private:
  std::size_t room_;
  OutputWriter* previous_;
};

}  // namespace tally::test
