#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

// The compound file that an .xls is (and an .xlsx saved with a password):
// its streams by name, each read from where it is asked. With libgsf on
// POSIX (compound_file_gsf.cpp), with Windows' own structured storage on
// Windows (compound_file_windows.cpp).
namespace tally {

class CompoundStream {
 public:
  struct Handle;
  explicit CompoundStream(std::unique_ptr<Handle> handle);
  ~CompoundStream();
  CompoundStream(CompoundStream&&) noexcept;
  CompoundStream& operator=(CompoundStream&&) noexcept;

  std::uint64_t size() const;
  // Reads `count` bytes from `at` into `out`; false when the stream ends
  // before them or cannot be read.
  bool Read(std::uint64_t at, std::size_t count, void* out) const;

 private:
  std::unique_ptr<Handle> handle_;
};

class CompoundFile {
 public:
  struct Handle;
  // Nothing where the file is no compound file that can be read.
  static std::optional<CompoundFile> Open(const std::filesystem::path& path);

  explicit CompoundFile(std::unique_ptr<Handle> handle);
  ~CompoundFile();
  CompoundFile(CompoundFile&&) noexcept;
  CompoundFile& operator=(CompoundFile&&) noexcept;

  // The stream of that name at the top of the file, or nothing when it has
  // none.
  std::optional<CompoundStream> Stream(std::string_view name) const;

 private:
  std::unique_ptr<Handle> handle_;
};

}  // namespace tally
