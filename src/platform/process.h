#pragma once

// What the system says of the running program.

#include <ctime>
#include <string>

namespace tally::platform {

// The name of the user the program runs as; empty when it cannot be told.
std::string UserName();

// The process's id.
long ProcessId();

// The local time of the moment (localtime_r; localtime_s on Windows).
std::tm LocalTime(std::time_t moment) noexcept;

// Gives the memory the program has freed back to the system (malloc_trim;
// _heapmin on Windows).
void ReturnFreedMemory() noexcept;

}  // namespace tally::platform
