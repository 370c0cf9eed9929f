#include "app/win32/window_command.h"

#include <iostream>

#include "app/command_table.h"
#include "app/win32/export_window.h"
#include "app/win32/look.h"
#include "app/win32/push_window.h"

namespace tally::window {
namespace {

// Shows the real boxes and, for a box without a window, also tells the
// console the window was started from.
class StartupBoxes final : public win32::MessageBoxes {
 public:
  void Show(HWND parent, const BoxText& box) override {
    if (parent == nullptr) std::cerr << "tallyimport: " << box.text << "\n";
    win32::ModalMessageBoxes::Instance().Show(parent, box);
  }
  bool Ask(HWND parent, const BoxText& question) override {
    return win32::ModalMessageBoxes::Instance().Ask(parent, question);
  }
};

// Started from the Start menu or a double click, the program is given a
// console of its own, which a window has no use for: it is let go. Started
// from a console, the window leaves it as it is.
void LeaveOwnConsole() {
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) == 1) FreeConsole();
}

}  // namespace

int OpenExportWindow(const Settings& settings, win32::MessageBoxes& boxes) {
  const auto w = win32::ExportWindow::Load(settings, boxes);
  if (w == nullptr) return cli::kExitFailed;
  w->Show();
  w->RunUntilClosed();
  return cli::kExitOk;
}

int RunExportWindow(const std::vector<std::string>& args, const char* /*program*/) {
  const std::optional<Settings> settings = WindowArguments(args, std::cout);
  if (!settings) return cli::kExitOk;
  LeaveOwnConsole();
  StartupBoxes boxes;
  return OpenExportWindow(*settings, boxes);
}

int RunPushWindow(const PushSettings& settings) {
  LeaveOwnConsole();
  const auto w = win32::PushWindow::Load(win32::ModalMessageBoxes::Instance());
  w->Show();
  w->Start(settings);
  w->RunUntilClosed();
  return w->report().all_accepted() ? cli::kExitOk : cli::kExitFailed;
}

}  // namespace tally::window
