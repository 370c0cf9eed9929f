#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tally_link/http_client.h"
#include "tally_link/collection.h"

namespace tally {

// Tally answered a request, but not with what was asked: it refused it
// (a STATUS other than 1, a LINEERROR), or the answer is not Tally's.
class TallyRefusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How the requests of one run reach the server: whether the connection of
// one is reused for the next.
enum class ConnectionReuse {
  kKeepAlive,   // every request on one connection, kept open between them
  kPerRequest,  // a new connection for each request
};

// The requests of one run to one Tally server: each waits for its whole
// answer, at most the timeout. Not for use from two threads at once.
class TallyLink {
 public:
  TallyLink(std::string url, std::chrono::milliseconds timeout,
            ConnectionReuse reuse = ConnectionReuse::kKeepAlive);
  ~TallyLink();
  TallyLink(const TallyLink&) = delete;
  TallyLink& operator=(const TallyLink&) = delete;

  const std::string& url() const { return url_; }
  std::chrono::milliseconds timeout() const { return timeout_; }

  // Any answer, whatever its status, of at most max_reply bytes; throws
  // HttpError when none came or it is longer (see HttpClient::Post). A
  // request that changes the company goes on a connection of its own,
  // whatever the link's reuse.
  HttpReply Post(std::string_view body, Effect effect, std::size_t max_reply = kMaxImportReply);

  // The objects of a type that the company has (empty company: Tally's
  // active one), vouchers of the span only. Throws HttpError, or
  // TallyRefusal naming what was asked.
  std::vector<TallyObject> Read(CollectionType type, std::string_view company,
                                const std::optional<DateSpan>& span = std::nullopt);

  // The names of the companies Tally has loaded, in its order.
  std::vector<std::string> Companies();

 private:
  std::string url_;
  std::chrono::milliseconds timeout_;
  ConnectionReuse reuse_;
  std::unique_ptr<HttpClient> client_;
};

// Which company a run is for, from the companies Tally has loaded and the
// one the user named (none: not named).
struct CompanyChoice {
  enum class Outcome {
    kChosen,
    kNoneOpen,  // Tally has no company loaded
    kNameOne,   // the user must name one of those loaded (several, or not the one named)
  };
  std::string company;  // the company to name in every request; set when chosen
  Outcome outcome = Outcome::kChosen;
  std::string message;  // for the user, when none is chosen
};
CompanyChoice ChooseCompany(const std::vector<std::string>& loaded,
                            const std::optional<std::string>& asked);

// "Tally has no company open: open the company in Tally, then try again".
extern const char* const kNoCompanyOpen;

}  // namespace tally
