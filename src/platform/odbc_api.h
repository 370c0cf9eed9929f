#pragma once

// The ODBC API's headers: unixODBC's on POSIX, Windows' own (which need
// windows.h before them) on Windows.

#if defined(_WIN32)
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>
#include <odbcinst.h>
