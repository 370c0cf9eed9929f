#pragma once

namespace tally::db {

// Sets up the SQLite library that the SQLite driver runs on for the way the
// program uses a connection: one thread at a time (the driver manager
// serializes the calls into the driver, and a run hands its connection from
// one thread to the other, never shares it), and no count of the memory it
// holds. The library's own defaults lock a mutex in every call on a value
// and in every allocation, a tenth of a run's reading. Only the library
// this process loads can be set, and only before the driver first opens a
// database: called before the first connection, once, and doing nothing
// where the library is not there or is set up already (a driver of its own
// library, as on Windows, is left as it is).
void PrepareSqliteEngine();

}  // namespace tally::db
