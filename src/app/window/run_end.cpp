#include "app/window/run_end.h"

namespace tally::window {

RunEnd EndOfRun(const RunReport& report, check::CheckWhileWriting& check) {
  const RunEndText end = EndOfRunText(report, check);
  return {end.outcome, MessageOf(end.box), QString::fromStdString(end.status)};
}

}  // namespace tally::window
