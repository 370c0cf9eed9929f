#pragma once

// The console: the program's arguments, its standard streams and whether
// they are a terminal.

#include <cstdio>
#include <string>
#include <string>
#include <vector>

namespace tally::platform {

// The program's arguments after its name, in UTF-8. On Windows they are
// read from the wide command line (main's argv holds the ANSI code page's
// rendering, which loses what it cannot show); on POSIX they are argv.
std::vector<std::string> Arguments(int argc, char** argv);

// Sets the standard streams up for the program's messages: on Windows the
// console shows UTF-8 (SetConsoleOutputCP), and standard output and error
// are binary, so that what the program writes reaches them byte for byte,
// as on POSIX (no CR added before each line feed). Nothing on POSIX.
void SetUpConsole();

// A word of a command as the system's shell takes it (a file's name in a
// command the program tells the user to run): as it is where it needs no
// quoting, else in single quotes (POSIX shells) or in double quotes (the
// Windows console, where no file name holds a double quote).
std::string CommandWord(const std::string& word);

// Whether the stream is a terminal (a console on Windows).
bool IsTerminal(std::FILE* stream);

}  // namespace tally::platform
