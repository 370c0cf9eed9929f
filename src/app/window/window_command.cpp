#include "app/window/window_command.h"

#include <QApplication>
#include <iostream>

#include "app/command_table.h"
#include "app/run_helpers.h"
#include "app/window/export_window.h"
#include "app/window/window_look.h"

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

namespace {

// Shows the real boxes and, for a box without a window, also tells the
// terminal the window was started from.
class StartupBoxes final : public MessageBoxes {
 public:
  void Show(QWidget* parent, const Message& message) override {
    if (parent == nullptr) std::cerr << "tallyimport: " << message.text.toStdString() << "\n";
    ModalMessageBoxes::Instance().Show(parent, message);
  }
  bool Ask(QWidget* parent, const Message& question) override {
    return ModalMessageBoxes::Instance().Ask(parent, question);
  }
};

}  // namespace

Settings WindowSettings(const cli::Options& options) {
  if (!options.positional().empty()) throw cli::UsageError("unknown command " + options.positional().front());
  Settings settings = cli::SettingsFrom(options);
  if (auto v = options.Get("--support-email")) settings.support_email = *v;
  return settings;
}

int RunExportWindow(const std::vector<std::string>& args, const char* program) {
  const auto specs = WindowOptions();
  const cli::Options options(specs, args);
  if (options.Has("--help")) {
    std::cout << WindowUsage();
    return cli::kExitOk;
  }
  const Settings settings = WindowSettings(options);

  int argc = 1;
  char* argv[] = {const_cast<char*>(program), nullptr};
  QApplication app(argc, argv);
  QApplication::setFont(WindowFont());
  QApplication::setWindowIcon(ProductIcon());
  StartupBoxes boxes;
  return OpenExportWindow(settings, boxes);
}

int OpenExportWindow(const Settings& settings, MessageBoxes& boxes) {
  const auto w = frmTallyImport::Load(settings, boxes);
  if (w == nullptr) return cli::kExitFailed;
  w->show();
  return QApplication::exec();
}

}  // namespace tally::window
