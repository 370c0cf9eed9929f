#pragma once

#include <string>
#include <vector>

#include "app/options.h"
#include "app/window/message_boxes.h"
#include "app/window_core/window_options.h"
#include "exports/session.h"

namespace tally::window {

// With a QApplication made: loads the export window and runs the event loop
// until it is closed. Returns 0 after the window has closed, 1 when the
// connection could not be opened (after a box that says why; no window is
// shown).
int OpenExportWindow(const Settings& settings, MessageBoxes& boxes);

// Opens the export window on the data source of the options and runs until
// it is closed. Returns the exit status: 0 after the window has closed, 1
// when the connection could not be opened (after a message box that says
// why). Throws cli::UsageError for options it does not understand.
int RunExportWindow(const std::vector<std::string>& args, const char* program);

}  // namespace tally::window
