#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tally::test {

// A compound file (the container of an .xls) holding the streams named, by
// name and bytes, as the system's own library writes it: libgsf on POSIX,
// Windows' structured storage on Windows.
void WriteCompoundFile(const std::filesystem::path& file,
                       const std::vector<std::pair<std::string, std::string>>& streams);

}  // namespace tally::test
