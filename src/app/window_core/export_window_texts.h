#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <iterator>
#include <string>
#include <string_view>

#include "app/window_core/box_text.h"
#include "exports/daybook/date_checks.h"
#include "exports/daybook/daybook_run.h"
#include "exports/run_host.h"
#include "exports/session.h"

namespace tally::window {

// What the export window says and where its controls stand, whatever
// toolkit draws it: the Qt window and the Win32 window both take these, so
// that the two cannot disagree.

// The window's caption: "DORV Tally Import Utility (" + address + ")".
std::string ExportWindowCaption(const std::string& support_email);

// The status label's text before any run.
inline constexpr const char* kReadyText = "Ready.";

// The box of a load whose connection cannot be opened (no window is shown).
BoxText CannotOpenBox(const Settings& settings, const OpenFailure& failure);
// The question a close during a run asks: a Yes stops the run at its next
// record, the previous file kept, and then the window closes.
BoxText StopRunQuestion();
// The box of a run that ended by something the runs do not report.
BoxText RunFailedBox(const std::exception& e);
// The box of a day-book run refused by its dates; the focus then goes to
// the box warning.focus names.
BoxText DateWarningBox(const DateWarning& warning);

// One control of a window: its name (the Qt object name and the Win32
// window's text for the tests to find it by), what it is, its caption and
// its place in twips, 1/1440 inch (15 twips a pixel at 96 dots per inch),
// in the order of the Tab key.
struct ControlPlace {
  enum class Kind { kButton, kLabel, kDateBox, kCheckBox, kList };
  const char* name;
  Kind kind;
  const char* caption;  // "&" before a label's access key
  int left, top, width, height;
  bool bold = false;
};

// The export window's inside, in twips.
inline constexpr int kExportWindowWidth = 7245;
inline constexpr int kExportWindowHeight = 1605;
inline constexpr ControlPlace kExportControls[] = {
    {"Command1", ControlPlace::Kind::kButton, "Process Masters", 105, 150, 1635, 420, true},
    {"Command2", ControlPlace::Kind::kButton, "Process DayBook", 105, 675, 1635, 420, true},
    {"Label3", ControlPlace::Kind::kLabel, "Date &From", 2040, 285, 750, 195},
    {"mskFrom", ControlPlace::Kind::kDateBox, "", 2940, 285, 1275, 210},
    {"Label4", ControlPlace::Kind::kLabel, "Date &To", 4320, 285, 570, 195},
    {"mskTo", ControlPlace::Kind::kDateBox, "", 5250, 285, 1275, 210},
    {"chkSales", ControlPlace::Kind::kCheckBox, "Sales", 1890, 780, 2235, 210},
    {"chkPurchase", ControlPlace::Kind::kCheckBox, "Purchase", 2760, 780, 2775, 210},
    {"chkReceipt", ControlPlace::Kind::kCheckBox, "Receipts", 3885, 780, 2775, 210},
    {"chkPayment", ControlPlace::Kind::kCheckBox, "Payment", 4935, 780, 2775, 210},
    {"chkJournal", ControlPlace::Kind::kCheckBox, "Journal", 5955, 780, 2775, 210},
    {"lblMsg", ControlPlace::Kind::kLabel, kReadyText, 210, 1200, 525, 195},
};
// The check box of each voucher kind, in the order of kDayBookKinds
// (exports/daybook/daybook_run.h): "chk" and the kind's name.
inline constexpr const char* kKindBoxNames[] = {"chkSales", "chkPurchase", "chkReceipt", "chkPayment", "chkJournal"};

// Whether the table's kind boxes are those of kDayBookKinds: named "chk"
// and the kind's name, captioned with the kind's caption.
constexpr bool KindBoxesAreTheKinds() {
  if (std::size(kKindBoxNames) != std::size(kDayBookKinds)) return false;
  for (std::size_t i = 0; i < std::size(kDayBookKinds); ++i) {
    bool found = false;
    for (const ControlPlace& c : kExportControls)
      if (std::string_view(c.name) == kKindBoxNames[i])
        found = c.kind == ControlPlace::Kind::kCheckBox && std::string_view(c.name).substr(3) == kDayBookKinds[i].name &&
                std::string_view(c.caption) == kDayBookKinds[i].caption;
    if (!found) return false;
  }
  return true;
}
static_assert(KindBoxesAreTheKinds(), "a check box of the table for each day-book kind, by its name and caption");

// The rule of closing the export window while a run may be in progress. A
// close during a run asks StopRunQuestion once (a second close while it is
// open, or after a Yes, asks nothing); the run goes on meanwhile. A Yes
// while the run still goes makes the run stop at its next record
// (stop_requested), and the window closes once the run has ended.
class CloseDuringRun {
 public:
  // A request to close: whether the window closes now. running says whether
  // a run is in progress (asked again once the question is answered: the
  // run may have ended meanwhile); ask shows the question and gives whether
  // the answer is Yes.
  bool RequestClose(const std::function<bool()>& running, const std::function<bool(const BoxText&)>& ask);
  bool stop_requested() const { return stop_requested_; }
  // The run has ended: whether it ended because of a Yes (the window is to
  // close now, with nothing more to say). Clears the request.
  bool TakeStopRequest();

 private:
  bool asking_ = false;          // the question is open
  bool stop_requested_ = false;  // answered Yes: the run stops at its next record
};

}  // namespace tally::window
