#pragma once

// What the system says of the running program.

#include <string>

namespace tally::platform {

// The name of the user the program runs as; empty when it cannot be told.
std::string UserName();

// The process's id.
long ProcessId();

// Gives the memory the program has freed back to the system (malloc_trim;
// _heapmin on Windows).
void ReturnFreedMemory() noexcept;

}  // namespace tally::platform
