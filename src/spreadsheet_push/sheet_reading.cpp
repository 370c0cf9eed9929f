#include "spreadsheet_push/sheet_reading.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "platform/files.h"
#include "spreadsheet_push/cell_text.h"
#include "spreadsheet_push/workbook.h"
#include "spreadsheet_push/zip_xml.h"
#include "text/ascii.h"

namespace tally {
namespace {

// Larger than any workbook of items; a file this size is not read.
constexpr std::uintmax_t kLargestWorkbook = std::uintmax_t{256} << 20;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The first bytes of the file, which tell its format.
std::string Beginning(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw WorkbookError("it is a folder");
  std::unique_ptr<std::FILE, FileCloser> f(platform::OpenStream(path, "rb"));
  if (!f) throw WorkbookError(std::strerror(errno));
  char buf[4096];
  const std::size_t n = std::fread(buf, 1, sizeof buf, f.get());
  if (std::ferror(f.get())) throw WorkbookError(std::strerror(errno));
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec && size > kLargestWorkbook)
    throw WorkbookError("it is larger than 256 MiB, too large for a workbook of items");
  return std::string(buf, n);
}

// [Content_Types].xml: whether it names a workbook's main part.
struct ContentTypes final : zip_xml::Handler {
  bool workbook = false;
  bool done() const { return workbook; }
  void start(std::string_view, std::string_view name) {
    if (name == "Override") {
      const std::string_view type = attributes_.Get("", "ContentType");
      workbook = workbook || type == "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml" ||
                 type == "application/vnd.ms-excel.sheet.macroEnabled.main+xml";
    }
    attributes_.Clear();
  }
  void end(std::string_view, std::string_view) {}
  void text(std::string_view) {}
};

// The format of a ZIP workbook by its parts.
WorkbookFormat ZipFormat(const std::filesystem::path& path) {
  zip_xml::Archive zip(path);
  if (const auto mimetype = zip.Beginning("mimetype", 64);
      mimetype && mimetype->starts_with("application/vnd.oasis.opendocument.spreadsheet"))
    return WorkbookFormat::kOds;
  ContentTypes types;
  try {
    zip_xml::Parse(zip, "[Content_Types].xml", types);
  } catch (const WorkbookError&) {
    // A damaged list of types: no .xlsx that can be told as one.
  }
  if (types.workbook) return WorkbookFormat::kXlsx;
  throw NotAWorkbook("a ZIP archive with no .xlsx or .ods workbook in it");
}

bool EndsWithNoCase(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && SameAsciiNoCase(s.substr(s.size() - end.size()), end);
}

bool HasNoCase(std::string_view s, std::string_view what) {
  const auto it = std::search(s.begin(), s.end(), what.begin(), what.end(), [](char a, char b) {
    return AsciiLower(a) == b;
  });
  return it != s.end();
}

// What a text that is no table holds, by its first bytes: a page of markup
// or a manual page; nothing for one that may be a table.
std::string MarkupIn(std::string_view start) {
  if (start.starts_with("\xEF\xBB\xBF")) start.remove_prefix(3);
  const auto first = start.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  start.remove_prefix(first);
  if (start.starts_with("<")) {
    if (HasNoCase(start, "<html") || HasNoCase(start, "<!doctype html") || HasNoCase(start, "<table") ||
        HasNoCase(start, "<body"))
      return "an HTML page";
    return "an XML document";
  }
  if (start.starts_with(".\\\"") || start.starts_with("'\\\"") || start.starts_with(".TH ") ||
      start.starts_with(".so "))
    return "a manual page (troff text)";
  return {};
}

// The format of a workbook by its content, whatever its name says. Text
// under a workbook's name (not .csv) is read as delimited text only when it
// is a table: `table_only` is set for it.
WorkbookFormat FormatOf(const std::filesystem::path& path, bool& table_only) {
  const std::string start = Beginning(path);
  if (start.empty()) throw WorkbookError("it is empty");
  if (start.starts_with("%PDF-")) throw NotAWorkbook("a PDF document");
  if (start.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return WorkbookFormat::kXls;
  if (start.starts_with("PK\x03\x04")) return ZipFormat(path);
  if (start.starts_with("\xFF\xFE") || start.starts_with("\xFE\xFF"))
    throw WorkbookError("it is UTF-16 text: save it as CSV in UTF-8");
  if (const std::string markup = MarkupIn(start); !markup.empty()) throw NotAWorkbook(markup);
  table_only = !EndsWithNoCase(path.string(), ".csv");
  return WorkbookFormat::kCsv;  // which the .csv reader refuses where it is not text in UTF-8
}

}  // namespace

const char* const kFormatsRead = "the push reads .xls, .xlsx, .ods and .csv workbooks";

bool HoldsData(const SheetCell& cell) {
  return cell.error_value || cell.too_long || !cell.error.empty() || !cell_text::IsBlank(cell.text);
}

SheetReading ReadFirstSheet(const std::filesystem::path& path, const SheetExtent& extent) {
  SheetReading r;
  const std::string name = "Cannot read the workbook " + path.string() + ": ";
  try {
    bool table_only = false;
    const WorkbookFormat format = FormatOf(path, table_only);
    r.cells.assign(static_cast<std::size_t>(extent.rows) * static_cast<std::size_t>(extent.columns), SheetCell{});
    const SheetRequest request{path, extent};
    switch (format) {
      case WorkbookFormat::kXls: ReadXls(request, r); break;
      case WorkbookFormat::kXlsx: ReadXlsx(request, r); break;
      case WorkbookFormat::kOds: ReadOds(request, r); break;
      case WorkbookFormat::kCsv: ReadCsv(request, r, table_only); break;
    }
  } catch (const NotAWorkbook& e) {
    r = SheetReading{};
    r.failure = path.string() + " is not a workbook: it holds " + e.what() +
                " (save it from the spreadsheet program as .xls, .xlsx, .ods or .csv)";
    return r;
  } catch (const WorkbookError& e) {
    r = SheetReading{};
    r.failure = name + e.what();
    return r;
  } catch (const std::bad_alloc&) {
    r = SheetReading{};
    r.failure = name + "there is not enough memory to read it";
    return r;
  }
  for (auto& cell : r.cells) {
    cell.text = cell_text::OneLine(std::move(cell.text));
    if (!cell.error.empty()) cell.error = name + cell.error;
  }
  std::sort(r.rows_with_data.begin(), r.rows_with_data.end());
  r.rows_with_data.erase(std::unique(r.rows_with_data.begin(), r.rows_with_data.end()), r.rows_with_data.end());
  return r;
}

}  // namespace tally
