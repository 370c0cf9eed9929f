#pragma once

#include <optional>
#include <string>

#include "app/options.h"
#include "tally_link/link.h"

namespace tally::cli {

// The Tally server and the company of the commands that talk with Tally,
// and what is said of a Tally that cannot be reached (app/tally_options.cpp).

// The URL of a Tally server as the requests take it: a URL without a port is
// Tally's own port 9000 ("127.0.0.1" and "http://127.0.0.1/" go to port
// 9000, not HTTP's 80), and one without a scheme is http. An https URL
// without a port keeps https's own.
std::string TallyUrl(const std::string& given);
// The --url option's value, or the default, through TallyUrl; UsageError
// when it is empty.
std::string TallyUrlOption(const Options& options, const std::string& fallback);
// What is said of a Tally server that cannot be reached, on the command line
// and in the windows alike: "The Tally server at URL cannot be reached. Is
// Tally running with its HTTP port 9000 on?" (the port the URL names).
std::string UnreachableTally(const std::string& url);

// The --company option's value; UsageError when it is empty.
std::optional<std::string> CompanyOption(const Options& options);
// The company a run that talks with Tally is for: the one asked for, or the
// only one Tally has open, named on standard output. When there is none to
// use, CommandFailure says why, its status 1 (none open, or Tally not
// reached) or 2 (several open, or not the one asked for).
std::string CompanyForRun(TallyLink& link, const std::optional<std::string>& asked);

}  // namespace tally::cli
