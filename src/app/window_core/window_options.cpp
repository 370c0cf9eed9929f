#include "app/window_core/window_options.h"

#include "app/run_helpers.h"

namespace tally::window {

std::vector<cli::OptionSpec> WindowOptions() {
  std::vector<cli::OptionSpec> specs = cli::DatabaseOptions();
  specs.insert(specs.end() - 1, {"--support-email", "ADDRESS",
                                 "the support address in the window's caption (default: " +
                                     Settings().support_email + ")"});
  return specs;
}

std::string WindowUsage() {
  return "Without a command, tallyimport opens the export window, whose buttons write\n"
         "Master.xml and Transaction.xml:\n"
         "  tallyimport [--connect TEXT] [--out DIR] [--db-timeout SECONDS]\n"
         "              [--year-window YEAR] [--support-email ADDRESS]\n\n"
         "Window options:\n" +
         cli::OptionHelp(WindowOptions());
}

std::optional<Settings> WindowArguments(const std::vector<std::string>& args, std::ostream& out) {
  const auto specs = WindowOptions();
  const cli::Options options(specs, args);
  if (options.Has("--help")) {
    out << WindowUsage();
    return std::nullopt;
  }
  return WindowSettings(options);
}

Settings WindowSettings(const cli::Options& options) {
  if (!options.positional().empty()) throw cli::UsageError("unknown command " + options.positional().front());
  Settings settings = cli::SettingsFrom(options);
  if (auto v = options.Get("--support-email")) settings.support_email = *v;
  return settings;
}

}  // namespace tally::window
