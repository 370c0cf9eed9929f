#include "source_db/driver_logs.h"

#include <pwd.h>
#include <unistd.h>

#include <odbcinst.h>

#include <filesystem>
#include <system_error>
#include <utility>

namespace tally::db {
namespace {

// The program's name as psqlODBC puts it in a file name: the name of the
// running file, up to its first character that is not a letter, a digit,
// "_" or "-".
std::string ProgramName() {
  std::error_code ec;
  std::string name = std::filesystem::read_symlink("/proc/self/exe", ec).filename().string();
  if (ec) return {};
  std::size_t n = 0;
  while (n < name.size()) {
    const char c = name[n];
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-';
    if (!kept) break;
    ++n;
  }
  return name.substr(0, n);
}

std::string UserName() {
  const passwd* pw = ::getpwuid(::getuid());
  return pw != nullptr && pw->pw_name != nullptr ? pw->pw_name : "";
}

// The driver's file of a log: DIR/PREFIX[PROGRAM_]USERPID.log, in the
// folder that the driver's section names as Logdir, else /tmp, cut to the
// 79 characters that the driver has room for.
std::string LogFile(const std::string& section, const char* prefix) {
  char dir[512] = {};
  const bool named = SQLGetPrivateProfileString(section.c_str(), "Logdir", "", dir, sizeof dir,
                                                "odbcinst.ini") > 0 &&
                     dir[0] != '\0';
  const std::string program = ProgramName();
  std::string path = std::string(named ? dir : "/tmp") + "/" + prefix +
                     (program.empty() ? "" : program + "_") + UserName() +
                     std::to_string(::getpid()) + ".log";
  if (path.size() > 79) path.resize(79);
  return path;
}

}  // namespace

DriverLogs DriverLogs::PsqlOdbc(std::string_view driver_file, bool keep_comm_log,
                                bool keep_debug_log) {
  const std::string section =
      driver_file.rfind("psqlodbca", 0) == 0 ? "PostgreSQL ANSI" : "PostgreSQL Unicode";
  DriverLogs logs;
  for (const auto& [prefix, kept] :
       {std::pair{"psqlodbc_", keep_comm_log}, std::pair{"mylog_", keep_debug_log}}) {
    if (kept) continue;
    std::string path = LogFile(section, prefix);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) && !ec) logs.absent_.push_back(std::move(path));
  }
  return logs;
}

void DriverLogs::RemoveLeft() const noexcept {
  for (const auto& path : absent_) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
}

}  // namespace tally::db
