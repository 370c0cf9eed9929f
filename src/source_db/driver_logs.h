#pragma once

// The log files that psqlODBC leaves in /tmp. Besides the log a connection
// asks for (CommLog, Debug), the driver keeps one per process that it
// writes whenever no open connection says otherwise, as its driver-wide
// setting in odbcinst.ini says: Debian registers the driver with CommLog=1
// there. A connection's own CommLog=0 holds only while it is open, and the
// driver closes the connection to the server after it has counted it closed,
// so every disconnecting writes "PQfinish: ..." to
// /tmp/psqlodbc_<program>_<user><pid>.log (the program's name as the driver
// reads it), whatever the connection said, and
// a file of each run was left behind. (The Debug log works the same way,
// as mylog_<program>_<user><pid>.log.) The connection text cannot reach the
// driver-wide setting; so the files that a connection of the program's
// made, and that the user did not ask for, are removed once it has closed.

#include <string>
#include <string_view>
#include <vector>

namespace tally::db {

class DriverLogs {
 public:
  DriverLogs() = default;

  // For a psqlODBC connection (the driver's file name, psqlodbcw.so or
  // psqlodbca.so, says which section of odbcinst.ini it reads): notes which
  // of this process's log files of the driver are there now (named
  // PREFIX..._USERPID.log in the driver's log folder), but for the logs the
  // user asked for with CommLog or Debug (keep_comm_log, keep_debug_log).
  static DriverLogs PsqlOdbc(std::string_view driver_file, bool keep_comm_log, bool keep_debug_log);

  // Removes this process's log files of those kinds that were not there
  // when it was noted (the driver goes on writing to a removed one). Never
  // throws.
  void RemoveLeft() const noexcept;

 private:
  std::string folder_;
  std::vector<std::string> prefixes_;  // "psqlodbc_", "mylog_"
  std::vector<std::string> there_;     // the file names there before
};

}  // namespace tally::db
