// The ZIP archive of a workbook read with minizip (zip_xml.h), built from
// zlib's source package for the Windows program, where there is no libgsf;
// the file is opened by its wide name.
#include <windows.h>

// unzip.h first: iowin32.h takes zlib's macros from it.
#include <minizip/unzip.h>
#include <minizip/iowin32.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "spreadsheet_push/workbook.h"
#include "spreadsheet_push/zip_xml.h"

namespace tally::zip_xml {

struct Archive::Zip {
  unzFile file = nullptr;
  ~Zip() {
    if (file != nullptr) unzClose(file);
  }
};

Archive::Archive(const std::filesystem::path& path) : zip_(std::make_unique<Zip>()) {
  if (std::FILE* f = ::_wfopen(path.c_str(), L"rb")) {
    std::fclose(f);
  } else {
    throw WorkbookError(std::strerror(errno));
  }
  zlib_filefunc64_def wide;
  fill_win32_filefunc64W(&wide);
  zip_->file = unzOpen2_64(path.c_str(), &wide);
  if (zip_->file == nullptr) throw WorkbookError("it is a damaged ZIP archive (cut short or broken)");
}

Archive::~Archive() = default;

bool Archive::Read(std::string_view name, const std::function<bool(std::string_view)>& take) {
  const std::string wanted(name);
  if (unzLocateFile(zip_->file, wanted.c_str(), 1) != UNZ_OK) return false;
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(zip_->file, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
      unzOpenCurrentFile(zip_->file) != UNZ_OK)
    throw WorkbookError("it is damaged: its " + wanted + " cannot be inflated");
  struct Closer {
    unzFile f;
    ~Closer() { unzCloseCurrentFile(f); }
  } closer{zip_->file};
  if (info.uncompressed_size > kLargestInflated - inflated_) throw WorkbookError(TooLarge());
  std::string piece(kPiece, '\0');
  for (;;) {
    const int n = unzReadCurrentFile(zip_->file, piece.data(), static_cast<unsigned>(piece.size()));
    if (n < 0) throw WorkbookError("it is damaged: its " + wanted + " cannot be inflated");
    if (n == 0) break;
    // A part may inflate to more than its entry says: the bound is on what
    // comes out.
    inflated_ += static_cast<std::uint64_t>(n);
    if (inflated_ > kLargestInflated) throw WorkbookError(TooLarge());
    if (!take(std::string_view(piece.data(), static_cast<std::size_t>(n)))) break;
  }
  return true;
}

}  // namespace tally::zip_xml
