#include "source_db/sqlite_engine.h"

#include <mutex>

#ifdef __linux__
#include <dlfcn.h>
#endif

namespace tally::db {

#ifdef __linux__
void PrepareSqliteEngine() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The SQLite driver's library, loaded now for the process's life (the
    // driver manager loads the driver, and with it the same library, later).
    void* library = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return;
    using Config = int (*)(int, ...);
    const auto config = reinterpret_cast<Config>(dlsym(library, "sqlite3_config"));
    if (config == nullptr) return;
    // sqlite3.h's SQLITE_CONFIG_MULTITHREAD and SQLITE_CONFIG_MEMSTATUS;
    // each refused (SQLITE_MISUSE) once the library has been started.
    constexpr int kConfigMultithread = 2, kConfigMemstatus = 9;
    config(kConfigMultithread);
    config(kConfigMemstatus, 0);
  });
}
#else
void PrepareSqliteEngine() {}
#endif

}  // namespace tally::db
