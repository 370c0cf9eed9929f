#pragma once

#include <string>
#include <vector>

#include "app/win32/message_boxes.h"
#include "app/window_core/window_options.h"
#include "exports/session.h"
#include "spreadsheet_push/push.h"

// The windows of the Windows program: what the program's main calls, by the
// names of the Qt windows' (app/window/window_command.h, push_window.h).
namespace tally::window {

// Loads the export window and handles its messages until it is closed.
// Returns 0 after the window has closed, 1 when the connection could not be
// opened (after a box that says why; no window is shown).
int OpenExportWindow(const Settings& settings, win32::MessageBoxes& boxes);

// Opens the export window on the data source of the options and runs until
// it is closed: the exit status, as OpenExportWindow's. Throws
// cli::UsageError for options it does not understand.
int RunExportWindow(const std::vector<std::string>& args, const char* program);

// `tallyimport push --window`: shows the push window, runs the push in it
// and then runs until it is closed. Returns 0 when every row was accepted,
// 1 otherwise.
int RunPushWindow(const PushSettings& settings);

}  // namespace tally::window
