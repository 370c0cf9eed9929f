// The compound file read with libgsf.
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>

#include <string>

#include "spreadsheet_push/compound_file.h"
#include "spreadsheet_push/gobject_owner.h"

namespace tally {

struct CompoundStream::Handle {
  GPtr<GsfInput> input;
};

CompoundStream::CompoundStream(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
// Defined here, where Handle is complete: the unique_ptr in the header could not delete it. A
// moved-from stream has no handle and must not be read.
CompoundStream::~CompoundStream() = default;
CompoundStream::CompoundStream(CompoundStream&&) noexcept = default;
CompoundStream& CompoundStream::operator=(CompoundStream&&) noexcept = default;

std::uint64_t CompoundStream::size() const {
  return static_cast<std::uint64_t>(gsf_input_size(handle_->input.get()));
}

bool CompoundStream::Read(std::uint64_t at, std::size_t count, void* out) const {
  GsfInput* input = handle_->input.get();
  // The seek is left out when the stream already stands at the place, as in reads one after
  // another. gsf_input_seek returns true on failure. The position is the stream's own, so two
  // threads must not read it at once.
  if (static_cast<gsf_off_t>(at) != gsf_input_tell(input) &&
      gsf_input_seek(input, static_cast<gsf_off_t>(at), G_SEEK_SET) != 0)
    return false;
  if (count == 0) return true;
  // Asking what remains first makes a stream that is too short fail before anything is copied to
  // out.
  return gsf_input_remaining(input) >= static_cast<gsf_off_t>(count) &&
         gsf_input_read(input, count, static_cast<guint8*>(out)) != nullptr;
}

struct CompoundFile::Handle {
  GPtr<GsfInfile> ole;  // holds its input
};

CompoundFile::CompoundFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
CompoundFile::~CompoundFile() = default;
CompoundFile::CompoundFile(CompoundFile&&) noexcept = default;
CompoundFile& CompoundFile::operator=(CompoundFile&&) noexcept = default;

std::optional<CompoundFile> CompoundFile::Open(const std::filesystem::path& path) {
  gsf_init();
  GError* raw_error = nullptr;
  GPtr<GsfInput> input(gsf_input_stdio_new(path.c_str(), &raw_error));
  // Owned before the first return, so the error is freed on either path.
  GErrorPtr error(raw_error);
  if (!input) return std::nullopt;
  // GLib wants the error pointer to be null when a call begins.
  raw_error = nullptr;
  GPtr<GsfInfile> ole(gsf_infile_msole_new(input.get(), &raw_error));
  error.reset(raw_error);
  if (!ole) return std::nullopt;
  // The local reference to the input ends here; ole keeps its own.
  return CompoundFile(std::make_unique<Handle>(Handle{std::move(ole)}));
}

std::optional<CompoundStream> CompoundFile::Stream(std::string_view name) const {
  // The copy gives the name the closing null that a string_view need not have.
  GPtr<GsfInput> child(gsf_infile_child_by_name(handle_->ole.get(), std::string(name).c_str()));
  if (!child) return std::nullopt;
  return CompoundStream(std::make_unique<CompoundStream::Handle>(CompoundStream::Handle{std::move(child)}));
}

}  // namespace tally
