/*
 * Starts the export window as a program of its own: it reads the arguments, sets up the Qt
 * application, loads and shows the window and handles events until the application quits.
 */
#include "app/window/window_command.h"

#include <QApplication>
#include <iostream>

#include "app/command_table.h"
#include "app/run_helpers.h"
#include "app/window/export_window.h"
#include "app/window/window_look.h"

namespace tally::window {

namespace {

// Shows the real boxes and, for a box without a window, also tells the
// terminal the window was started from.
class StartupBoxes final : public MessageBoxes {
 public:
  void Show(QWidget* parent, const Message& message) override {
    // Written before the box opens, because Show does not return until the user has closed it.
    if (parent == nullptr) std::cerr << "tallyimport: " << message.text.toStdString() << "\n";
    ModalMessageBoxes::Instance().Show(parent, message);
  }
  bool Ask(QWidget* parent, const Message& question) override {
    return ModalMessageBoxes::Instance().Ask(parent, question);
  }
};

}  // namespace

int RunExportWindow(const std::vector<std::string>& args, const char* program) {
  const std::optional<Settings> settings = WindowArguments(args, std::cout);
  // Without settings there is nothing to open, and the program ends with success before any Qt
  // application is made.
  if (!settings) return cli::kExitOk;

  int argc = 1;
  char* argv[] = {const_cast<char*>(program), nullptr};
  QApplication app(argc, argv);
  QApplication::setFont(WindowFont());
  QApplication::setWindowIcon(ProductIcon());
  StartupBoxes boxes;
  return OpenExportWindow(*settings, boxes);
}

// Makes no QApplication itself, so the caller must have one alive before the call and until it
// returns.
int OpenExportWindow(const Settings& settings, MessageBoxes& boxes) {
  const auto w = frmTallyImport::Load(settings, boxes);
  // Load has already told the user why through boxes, so the exit code is all that is left to
  // give.
  if (w == nullptr) return cli::kExitFailed;
  w->show();
  return QApplication::exec();
}

}  // namespace tally::window
