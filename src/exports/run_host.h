#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tally {

// The voucher kinds of the day-book run, in the order they are written.
enum class VoucherKind { kSales, kPurchase, kReceipt, kPayment, kJournal };

// Thrown by a host's ProcessEvents when the person asked to stop the run
// (the window closed during it): the run ends at once, the file it was
// writing is given up and the previous one stays as it was.
class RunStopped : public std::runtime_error {
 public:
  RunStopped() : std::runtime_error("The run was stopped; the previous file is kept.") {}
};

// What a run takes from the program that drives it: the window, or the
// command line. The runs call it on their own thread, between records.
class RunHost {
 public:
  virtual ~RunHost() = default;

  // The progress text after a record ("Processing Ledgers 3 of 12"), with the
  // two numbers it shows.
  virtual void SetProgress(const std::string& text, std::int64_t done, std::int64_t total) = 0;
  // Lets the window handle what is pending (repaint, clicks); nothing for a
  // terminal. May throw RunStopped.
  virtual void ProcessEvents() = 0;

  // The day-book run reads the two date texts (dd/mm/yy or dd/mm/yyyy) once,
  // when it starts, and each kind's tick just before that kind would run.
  virtual std::string FromDateText() { return {}; }
  virtual std::string ToDateText() { return {}; }
  virtual bool IsTicked(VoucherKind) { return false; }
};

}  // namespace tally
