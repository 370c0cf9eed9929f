#pragma once

// Where the user sets up ODBC on this system, as the program's advice names
// it: unixODBC's files on POSIX; on Windows the ODBC Data Source
// Administrator of the program's own width (a 32-bit program sees only the
// 32-bit data sources and drivers).

namespace tally::platform {

#if defined(_WIN32) && defined(_WIN64)
inline constexpr const char* kWhereDataSourcesAre = "in the 64-bit ODBC Data Source Administrator";
inline constexpr const char* kWhereDriversAre = "on the Drivers tab of the 64-bit ODBC Data Source Administrator";
#elif defined(_WIN32)
inline constexpr const char* kWhereDataSourcesAre = "in the 32-bit ODBC Data Source Administrator";
inline constexpr const char* kWhereDriversAre = "on the Drivers tab of the 32-bit ODBC Data Source Administrator";
#else
inline constexpr const char* kWhereDataSourcesAre = "in ~/.odbc.ini or /etc/odbc.ini";
inline constexpr const char* kWhereDriversAre = "in /etc/odbcinst.ini";
#endif

}  // namespace tally::platform
