#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tally {

// Thrown by a host's ProcessEvents when the person asked to stop the run
// (the window closed during it): the run ends at once, the file it was
// writing is given up and the previous one stays as it was.
class RunStopped : public std::runtime_error {
 public:
  RunStopped() : std::runtime_error("The run was stopped; the previous file is kept.") {}
};

// What a run takes from the program that drives it, the window or the
// command line, while it goes on: the progress shown, and the events handled
// between records (where a stop is asked for). What a run is asked to do is
// given to it whole before it starts (DayBookRequest). The runs call it on
// their own thread, between records.
class RunHost {
 public:
  virtual ~RunHost() = default;

  // The progress text after a record ("Processing Ledgers 3 of 12"), with the
  // two numbers it shows.
  virtual void SetProgress(const std::string& text, std::int64_t done, std::int64_t total) = 0;
  // Lets the window handle what is pending (repaint, clicks on its check
  // boxes, which it takes into the running request's kinds); nothing for a
  // terminal. May throw RunStopped.
  virtual void ProcessEvents() = 0;
};

}  // namespace tally
