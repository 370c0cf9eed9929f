#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/options.h"
#include "exports/session.h"

namespace tally::window {

// The options of `tallyimport` without a command, which opens the export
// window (Qt's on Linux, Win32's on Windows).
std::vector<cli::OptionSpec> WindowOptions();

// The settings of those options, over the defaults; cli::UsageError for a
// word that is not an option.
Settings WindowSettings(const cli::Options& options);

// What `tallyimport --help` says of the window.
std::string WindowUsage();

// The settings of the window's arguments, as both windows read them; none
// when they ask for --help, whose text goes to out. cli::UsageError as
// WindowSettings.
std::optional<Settings> WindowArguments(const std::vector<std::string>& args, std::ostream& out);

}  // namespace tally::window
