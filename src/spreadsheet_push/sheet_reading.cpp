#include "spreadsheet_push/sheet_reading.h"

#include <orcus/orcus_ods.hpp>
#include <orcus/orcus_xlsx.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "spreadsheet_push/cell_text.h"
#include "spreadsheet_push/workbook.h"
#include "spreadsheet_push/zip_xml.h"

namespace tally {
namespace {

// Larger than any workbook of items; a file this size is read no further.
constexpr std::size_t kLargestWorkbook = 256u << 20;

const char* const kFormatsRead = "the push reads .xls, .xlsx, .ods and .csv workbooks";

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string Content(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw WorkbookError("it is a folder");
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) throw WorkbookError(std::strerror(errno));
  std::string content;
  char buf[1 << 16];
  for (;;) {
    const std::size_t n = std::fread(buf, 1, sizeof buf, f.get());
    content.append(buf, n);
    if (content.size() > kLargestWorkbook)
      throw WorkbookError("it is larger than 256 MiB, too large for a workbook of items");
    if (n < sizeof buf) break;
  }
  if (std::ferror(f.get())) throw WorkbookError(std::strerror(errno));
  return content;
}

bool ValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || (n == 2 && c < 0xC2) || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// The format of a workbook by its content, whatever its name says.
WorkbookFormat FormatOf(std::string_view content) {
  if (content.empty()) throw WorkbookError("it is empty");
  if (content.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return WorkbookFormat::kXls;
  if (content.starts_with("PK\x03\x04")) {
    zip_xml::Part(content, "mimetype");  // throws for an archive that cannot be opened
    const auto* bytes = reinterpret_cast<const unsigned char*>(content.data());
    try {
      if (orcus::orcus_xlsx::detect(bytes, content.size())) return WorkbookFormat::kXlsx;
      if (orcus::orcus_ods::detect(bytes, content.size())) return WorkbookFormat::kOds;
    } catch (const std::exception&) {
      throw WorkbookError("it is a damaged ZIP archive, not a workbook that can be read");
    }
    throw WorkbookError(std::string("it is a ZIP archive that holds no .xlsx or .ods workbook (") + kFormatsRead + ")");
  }
  if (content.starts_with("\xFF\xFE") || content.starts_with("\xFE\xFF"))
    throw WorkbookError("it is UTF-16 text: save it as CSV in UTF-8");
  if (content.find('\0') != std::string_view::npos)
    throw WorkbookError(std::string("it is not a workbook (") + kFormatsRead + ")");
  if (!ValidUtf8(content))
    throw WorkbookError("it is a text that is not UTF-8: save it as CSV in UTF-8");
  return WorkbookFormat::kCsv;
}

}  // namespace

SheetReading ReadFirstSheet(const std::filesystem::path& path, int rows, int columns) {
  SheetReading r;
  const std::string name = "Cannot read the workbook " + path.string() + ": ";
  try {
    const std::string content = Content(path);
    const WorkbookFormat format = FormatOf(content);
    r.cells.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns), SheetCell{});
    const SheetRequest request{path, content, rows, columns};
    switch (format) {
      case WorkbookFormat::kXls: ReadXls(request, r); break;
      case WorkbookFormat::kXlsx: ReadXlsx(request, r); break;
      case WorkbookFormat::kOds: ReadOds(request, r); break;
      case WorkbookFormat::kCsv: ReadCsv(request, r); break;
    }
  } catch (const WorkbookError& e) {
    r = SheetReading{};
    r.failure = name + e.what();
    return r;
  }
  for (auto& cell : r.cells) {
    cell.text = cell_text::OneLine(std::move(cell.text));
    if (!cell.error.empty()) cell.error = name + cell.error;
  }
  return r;
}

}  // namespace tally
