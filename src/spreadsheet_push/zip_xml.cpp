#include "spreadsheet_push/zip_xml.h"

#include <orcus/zip_archive.hpp>
#include <orcus/zip_archive_stream.hpp>

#include <cstdint>

namespace tally::zip_xml {

std::optional<std::string> Part(std::string_view archive, std::string_view name) {
  try {
    orcus::zip_archive_stream_blob stream(reinterpret_cast<const std::uint8_t*>(archive.data()), archive.size());
    orcus::zip_archive zip(&stream);
    zip.load();
    std::vector<unsigned char> bytes;
    bool found = false;
    for (std::size_t i = 0; i < zip.get_file_entry_count() && !found; ++i)
      found = zip.get_file_entry_name(i) == name;
    if (!found) return std::nullopt;
    if (!zip.read_file_entry(name, bytes)) throw WorkbookError("it is damaged: its " + std::string(name) + " cannot be read");
    return std::string(bytes.begin(), bytes.end());
  } catch (const WorkbookError&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw WorkbookError("there is not enough memory to read it");
  } catch (const std::exception& e) {
    const std::string what = e.what();
    throw WorkbookError("it is a damaged ZIP archive (cut short or broken" + (what.empty() ? "" : ": " + what) + ")");
  }
}

}  // namespace tally::zip_xml
