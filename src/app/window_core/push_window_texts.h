#pragma once

#include <optional>
#include <string>

#include "app/window_core/box_text.h"
#include "app/window_core/export_window_texts.h"
#include "spreadsheet_push/push.h"

namespace tally::window {

// What the spreadsheet push window says and where its controls stand,
// whatever toolkit draws it (Qt's window and the Win32 window take these).

inline constexpr const char* kPushWindowCaption = "Form1";
inline constexpr int kPushWindowWidth = 6930;  // twips, the inside
inline constexpr int kPushWindowHeight = 3600;
inline constexpr ControlPlace kPushControls[] = {
    {"Command1", ControlPlace::Kind::kButton, "Command1", 120, 120, 1215, 495},
    {"lstRows", ControlPlace::Kind::kList, "", 120, 735, 6690, 2250},
    {"lblSummary", ControlPlace::Kind::kLabel, "", 120, 3045, 6690, 435},
};

// The summary line while the rows are sent.
std::string PushSendingText(const PushSettings& settings);
// The summary line once the window has been asked to close and answered Yes.
inline constexpr const char* kPushStoppingText = "Stopping after the current row...";
// The window's summary line: the push's summary and the failed rows.
std::string PushWindowSummary(const PushSettings& settings, const PushReport& report);
// What the push window says of a push that stopped: the failure in plain
// words ("Is Tally running with its HTTP port 9000 on?" for a server that
// cannot be reached), then the summary. The HTTP library's words are not in
// it: PushStoppedDetails gives them.
std::string PushStoppedText(const PushSettings& settings, const PushReport& report);
// What the HTTP library said of the failure, for the box's details; empty
// when the failure is not the server's.
std::string PushStoppedDetails(const PushReport& report);
// The box at the end of a push: one when the push did not send every row
// for a reason other than being asked to stop (closing says nothing more).
std::optional<BoxText> PushEndBox(const PushSettings& settings, const PushReport& report, bool closing);
// The question a close while rows are being sent asks; a Yes stops the
// push after its current row, and the window closes once that row is
// answered.
BoxText PushStopQuestion();

}  // namespace tally::window
