/*
 * Settles which Tally server and which company a command talks to. The URL is completed first,
 * from --url or the caller's default; CompanyForRun then asks that server for its open companies
 * and lets ChooseCompany pick. Failures on the way become exceptions that carry the message, and
 * CommandFailure also carries the exit status.
 */
#include "app/tally_options.h"

#include <iostream>

#include "app/command_table.h"

namespace tally::cli {

namespace {

// Where a URL's host and port end, after its scheme and any user part.
std::size_t AuthorityEnd(const std::string& url, std::size_t start) {
  // start must lie past "://", or the scheme's own slashes would end the search at once.
  const std::size_t end = url.find_first_of("/?#", start);
  return end == std::string::npos ? url.size() : end;
}

}  // namespace

std::string TallyUrl(const std::string& given) {
  const std::size_t scheme = given.find("://");
  std::string url = scheme == std::string::npos ? "http://" + given : given;
  const std::size_t start = url.find("://") + 3;
  const std::size_t end = AuthorityEnd(url, start);
  const std::string authority = url.substr(start, end - start);
  const std::size_t at = authority.rfind('@');
  // The user part is dropped before looking for a port, because the colon in "user:word@host" is
  // not one.
  const std::string host = at == std::string::npos ? authority : authority.substr(at + 1);
  // An IPv6 address, [::1], has colons of its own.
  const std::size_t close = host.rfind(']');
  // The search starts at the closing bracket, so "[::1]" has no port and "[::1]:9000" has one.
  const bool has_port = host.find(':', close == std::string::npos ? 0 : close) != std::string::npos;
  if (has_port || url.starts_with("https://")) return url;
  return url.insert(end, ":9000");
}

std::string TallyUrlOption(const Options& options, const std::string& fallback) {
  const auto v = options.Get("--url");
  if (!v) return TallyUrl(fallback);
  if (v->empty()) throw UsageError("--url needs a URL");
  return TallyUrl(*v);
}

std::string UnreachableTally(const std::string& url) {
  const std::size_t start = url.find("://") == std::string::npos ? 0 : url.find("://") + 3;
  const std::string authority = url.substr(start, AuthorityEnd(url, start) - start);
  const std::size_t colon = authority.rfind(':');
  // A bracket after the last colon means the colon belongs to an IPv6 address, so the scheme's
  // standard port is named instead.
  const std::string port = colon == std::string::npos || authority.find(']', colon) != std::string::npos
                               ? (url.starts_with("https://") ? "443" : "80")
                               : authority.substr(colon + 1);
  return "The Tally server at " + url + " cannot be reached. Is Tally running with its HTTP port " + port +
         " on?";
}

std::string CompanyForRun(TallyLink& link, const std::optional<std::string>& asked) {
  std::vector<std::string> loaded;
  try {
    loaded = link.Companies();
  } catch (const HttpError& e) {
    // Only a request that cannot have arrived is reported as an unreachable server. Otherwise
    // Tally may be running, and asking about its port would mislead.
    if (!e.may_have_arrived())
      throw CommandFailure(kExitFailed, UnreachableTally(link.url()) + "\n(" + e.what() + ")");
    throw CommandFailure(kExitFailed,
                         "cannot ask Tally at " + link.url() + " which companies are open: " + e.what());
  } catch (const TallyRefusal& e) {
    throw CommandFailure(kExitFailed, e.what());
  }
  const CompanyChoice choice = ChooseCompany(loaded, asked);
  switch (choice.outcome) {
    case CompanyChoice::Outcome::kChosen:
      break;
    case CompanyChoice::Outcome::kNoneOpen:
      throw CommandFailure(kExitFailed, choice.message);
    case CompanyChoice::Outcome::kNameOne:
      // Status 2 because the user can mend this on the command line by naming a company; having
      // none open is a failure, status 1.
      throw CommandFailure(kExitUsage, choice.message);
  }
  std::cout << "Company: " << choice.company
            << (asked ? "" : " (the only company open in Tally)") << "\n";
  return choice.company;
}

std::optional<std::string> CompanyOption(const Options& options) {
  auto v = options.Get("--company");
  // An option left out stays an empty optional, which CompanyForRun takes as no company asked for;
  // an empty name is refused here.
  if (v && v->empty()) throw UsageError("--company needs the name of a company");
  return v;
}

}  // namespace tally::cli
