// The ZIP archive of a workbook read with libgsf (zip_xml.h).
#include <gsf/gsf-infile-zip.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>

#include "spreadsheet_push/gobject_owner.h"
#include "spreadsheet_push/workbook.h"
#include "spreadsheet_push/zip_xml.h"

namespace tally::zip_xml {

struct Archive::Zip {
  GPtr<GsfInfile> infile;
  // The part by its name ("xl/worksheets/sheet1.xml"), or nothing.
  GPtr<GsfInput> Part(std::string_view name) const {
    // Splits the name at each slash, since libgsf walks the archive folder by folder:
    // "xl/worksheets/sheet1.xml" is cut at 0, 3 and 14 into "xl", "worksheets" and "sheet1.xml".
    std::vector<std::string> names;
    for (std::size_t at = 0;;) {
      const auto slash = name.find('/', at);
      names.emplace_back(name.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at));
      if (slash == std::string_view::npos) break;
      at = slash + 1;
    }
    // These pointers borrow from names, which must stay unchanged until the lookup is done; the
    // null ends the list.
    std::vector<const char*> list;
    for (const auto& n : names) list.push_back(n.c_str());
    list.push_back(nullptr);
    GPtr<GsfInput> part(gsf_infile_child_by_aname(infile.get(), list.data()));
    // Being an infile does not make a folder: a plain member has a child count of -1, an empty
    // folder 0.
    if (part && GSF_IS_INFILE(part.get()) && gsf_infile_num_children(GSF_INFILE(part.get())) >= 0)
      return nullptr;  // a folder
    return part;
  }
};

Archive::Archive(const std::filesystem::path& path) : zip_(std::make_unique<Zip>()) {
  gsf_init();
  GError* raw = nullptr;
  GPtr<GsfInput> file(gsf_input_stdio_new(path.c_str(), &raw));
  GErrorPtr error(raw);
  if (!file) throw WorkbookError(error ? error->message : "it cannot be opened");
  // GLib wants a null error pointer on entry, and error already owns the earlier one.
  raw = nullptr;
  zip_->infile.reset(gsf_infile_zip_new(file.get(), &raw));  // holds the file
  error.reset(raw);
  if (!zip_->infile) {
    const std::string what = error && error->message != nullptr ? error->message : "";
    throw WorkbookError("it is a damaged ZIP archive (cut short or broken" + (what.empty() ? "" : ": " + what) + ")");
  }
}

Archive::~Archive() = default;

bool Archive::Read(std::string_view name, const std::function<bool(std::string_view)>& take) {
  const GPtr<GsfInput> part = zip_->Part(name);
  if (!part) return false;
  const auto size = gsf_input_size(part.get());
  // Checked before any byte is inflated. inflated_ runs on across calls, so a part read twice
  // counts twice; subtracting avoids an overflowing sum.
  if (size < 0 || static_cast<std::uint64_t>(size) > kLargestInflated - inflated_) throw WorkbookError(TooLarge());
  for (gsf_off_t left = size; left > 0;) {
    const auto n = static_cast<std::size_t>(std::min<gsf_off_t>(left, kPiece));
    // With no buffer given, the bytes belong to the part and last only until its next read, so
    // take must copy what it keeps.
    const guint8* bytes = gsf_input_read(part.get(), n, nullptr);
    if (bytes == nullptr) throw WorkbookError("it is damaged: its " + std::string(name) + " cannot be inflated");
    left -= static_cast<gsf_off_t>(n);
    inflated_ += n;
    // Stopping early still returns true: the result tells only that the part exists.
    if (!take(std::string_view(reinterpret_cast<const char*>(bytes), n))) break;
  }
  return true;
}

}  // namespace tally::zip_xml
