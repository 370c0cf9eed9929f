// The ZIP workbooks where the build has no ZIP and XML libraries for them:
// every archive is refused, in words that say what to do instead.
#include "spreadsheet_push/workbook.h"
#include "spreadsheet_push/zip_xml.h"

namespace tally::zip_xml {

struct Archive::Zip {};

Archive::Archive(const std::filesystem::path&) {
  throw WorkbookError("this build of the program cannot read .xlsx and .ods workbooks yet: "
                      "save it as .csv from the spreadsheet program");
}

Archive::~Archive() = default;

bool Archive::Read(std::string_view, const std::function<bool(std::string_view)>&) { return false; }

std::optional<std::string> Archive::Beginning(std::string_view, std::size_t) { return std::nullopt; }

bool Parse(Archive&, std::string_view, Events&) { return false; }

}  // namespace tally::zip_xml
