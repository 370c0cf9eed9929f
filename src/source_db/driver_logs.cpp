#include "source_db/driver_logs.h"

#include "platform/odbc_api.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/process.h"

namespace tally::db {
namespace {

// The folder of the driver's logs: the one that the driver's section names
// as Logdir, else /tmp.
std::string LogFolder(const std::string& section) {
  char dir[512] = {};
  const bool named = SQLGetPrivateProfileString(section.c_str(), "Logdir", "", dir, sizeof dir,
                                                "odbcinst.ini") > 0 &&
                     dir[0] != '\0';
  return named ? dir : "/tmp";
}

// The names of this process's log files of the driver in the folder:
// PREFIX...USERPID.log, whatever the driver puts between (the program's
// name as it reads it, which differs from one system to another).
std::vector<std::string> OwnLogs(const std::string& folder, const std::vector<std::string>& prefixes) {
  const std::string own = platform::UserName() + std::to_string(platform::ProcessId()) + ".log";
  std::vector<std::string> found;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() < own.size() || name.compare(name.size() - own.size(), own.size(), own) != 0)
      continue;
    for (const auto& prefix : prefixes)
      if (name.rfind(prefix, 0) == 0) found.push_back(name);
  }
  return found;
}

}  // namespace

DriverLogs DriverLogs::PsqlOdbc(std::string_view driver_file, bool keep_comm_log,
                                bool keep_debug_log) {
  const std::string section =
      driver_file.rfind("psqlodbca", 0) == 0 ? "PostgreSQL ANSI" : "PostgreSQL Unicode";
  DriverLogs logs;
  if (!keep_comm_log) logs.prefixes_.push_back("psqlodbc_");
  if (!keep_debug_log) logs.prefixes_.push_back("mylog_");
  if (logs.prefixes_.empty()) return logs;
  logs.folder_ = LogFolder(section);
  logs.there_ = OwnLogs(logs.folder_, logs.prefixes_);
  return logs;
}

void DriverLogs::RemoveLeft() const noexcept {
  if (prefixes_.empty()) return;
  try {
    for (const auto& name : OwnLogs(folder_, prefixes_)) {
      if (std::find(there_.begin(), there_.end(), name) != there_.end()) continue;
      std::error_code ec;
      std::filesystem::remove(std::filesystem::path(folder_) / name, ec);
    }
  } catch (...) {
    // A folder that cannot be read leaves the files there.
  }
}

}  // namespace tally::db
