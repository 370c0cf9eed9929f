// The compound file read with Windows' own structured storage (ole32).
#include <windows.h>
#include <objbase.h>

#include <string>

#include "platform/paths.h"
#include "spreadsheet_push/compound_file.h"

namespace tally {
namespace {

// An owner of a COM interface: released once.
template <typename T>
struct Release {
  void operator()(T* p) const {
    if (p != nullptr) p->Release();
  }
};
template <typename T>
using ComPtr = std::unique_ptr<T, Release<T>>;

}  // namespace

struct CompoundStream::Handle {
  ComPtr<IStream> stream;
};

CompoundStream::CompoundStream(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
CompoundStream::~CompoundStream() = default;
CompoundStream::CompoundStream(CompoundStream&&) noexcept = default;
CompoundStream& CompoundStream::operator=(CompoundStream&&) noexcept = default;

std::uint64_t CompoundStream::size() const {
  STATSTG stat{};
  // STATFLAG_NONAME spares the name, which would be allocated and have to be freed here. A failure
  // counts as an empty stream.
  if (FAILED(handle_->stream->Stat(&stat, STATFLAG_NONAME))) return 0;
  return stat.cbSize.QuadPart;
}

bool CompoundStream::Read(std::uint64_t at, std::size_t count, void* out) const {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(at);
  // Each read sets the stream's one position and then moves it, so two threads must not read the
  // same stream at once.
  if (FAILED(handle_->stream->Seek(to, STREAM_SEEK_SET, nullptr))) return false;
  if (count == 0) return true;
  ULONG got = 0;
  // IStream may report success with fewer bytes than asked for at the end of the stream, so the
  // count is compared as well.
  return SUCCEEDED(handle_->stream->Read(out, static_cast<ULONG>(count), &got)) && got == count;
}

struct CompoundFile::Handle {
  ComPtr<IStorage> storage;
};

CompoundFile::CompoundFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
CompoundFile::~CompoundFile() = default;
CompoundFile::CompoundFile(CompoundFile&&) noexcept = default;
CompoundFile& CompoundFile::operator=(CompoundFile&&) noexcept = default;

std::optional<CompoundFile> CompoundFile::Open(const std::filesystem::path& path) {
  IStorage* storage = nullptr;
  // Both tries write to the same storage pointer, which is set once one of them succeeds.
  const auto open = [&](DWORD mode) {
    return StgOpenStorageEx(path.c_str(), mode, STGFMT_STORAGE, 0, nullptr, nullptr, IID_IStorage,
                            reinterpret_cast<void**>(&storage));
  };
  // Others may read the file meanwhile but not write to it, so what is read stays the same while
  // it is open.
  HRESULT opened = open(STGM_READ | STGM_SHARE_DENY_WRITE);
  // A workbook that the spreadsheet program holds open for writing is read
  // from a snapshot of it.
  if (opened == STG_E_SHAREVIOLATION || opened == STG_E_LOCKVIOLATION)
    opened = open(STGM_READ | STGM_TRANSACTED | STGM_SHARE_DENY_NONE);
  if (FAILED(opened)) return std::nullopt;
  // StgOpenStorageEx hands over a reference that is already counted; the ComPtr takes it without
  // adding one.
  return CompoundFile(std::make_unique<Handle>(Handle{ComPtr<IStorage>(storage)}));
}

std::optional<CompoundStream> CompoundFile::Stream(std::string_view name) const {
  IStream* stream = nullptr;
  // Structured storage demands exclusive sharing for a stream, so the same name cannot be opened
  // again from this storage while an earlier CompoundStream of it lives.
  if (FAILED(handle_->storage->OpenStream(platform::Wide(name).c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE,
                                          0, &stream)))
    return std::nullopt;
  // The stream depends on the storage it came from: once that is released the stream is no longer
  // valid, so the CompoundFile must outlive it.
  return CompoundStream(std::make_unique<CompoundStream::Handle>(CompoundStream::Handle{ComPtr<IStream>(stream)}));
}

}  // namespace tally
