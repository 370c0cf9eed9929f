/*
 * Carries requests to one Tally server and turns its lists into objects, or into a TallyRefusal
 * that names what was asked. Read builds the request, sends it through Post, then judges both the
 * HTTP status and the reply itself. Companies is a Read that keeps the names, which can be handed
 * to ChooseCompany; that one talks to no server and decides from its arguments alone.
 */
#include "tally_link/link.h"

namespace tally {

const char* const kNoCompanyOpen = "Tally has no company open: open the company in Tally, then try again";

TallyLink::TallyLink(std::string url, std::chrono::milliseconds timeout, ConnectionReuse reuse)
    : url_(std::move(url)), timeout_(timeout), reuse_(reuse) {}

TallyLink::~TallyLink() = default;

HttpReply TallyLink::Post(std::string_view body, Effect effect, std::size_t max_reply) {
  // A handle of its own for each request opens a connection of its own.
  if (!client_ || reuse_ == ConnectionReuse::kPerRequest) {
    // The old client goes before the new one is made, so two are not held at once. Should the
    // making throw, client_ stays null and the next Post tries again.
    client_.reset();
    client_ = std::make_unique<HttpClient>();
  }
  return client_->Post(url_, body, timeout_, effect, max_reply);
}

std::vector<TallyObject> TallyLink::Read(CollectionType type, std::string_view company,
                                         const std::optional<DateSpan>& span) {
  const HttpReply http = Post(CollectionRequest(type, company, span), Effect::kReads, kMaxListReply);
  // Parsed before the status is judged, so that a refusal with, say, status 500 can still quote
  // Tally's words.
  const CollectionReply reply = ReadCollectionReply(http.body, type);
  std::string what = std::string("the ") + CollectionTypeName(type) + " list";
  if (!company.empty() && type != CollectionType::kCompany)
    what += " of \"" + std::string(company) + "\"";
  if (http.status != 200)
    throw TallyRefusal(url_ + " answered the request for " + what + " with HTTP status " +
                       std::to_string(http.status) + (reply.understood ? ": " + reply.Words() : ""));
  if (!reply.answered()) throw TallyRefusal(url_ + " did not give " + what + ": " + reply.Words());
  return reply.objects;
}

std::vector<std::string> TallyLink::Companies() {
  std::vector<std::string> names;
  for (auto& o : Read(CollectionType::kCompany, {}))
    if (!o.name.empty()) names.push_back(std::move(o.name));
  return names;
}

namespace {

std::string Listed(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += "\n  " + n;
  return out;
}

}  // namespace

CompanyChoice ChooseCompany(const std::vector<std::string>& loaded,
                            const std::optional<std::string>& asked) {
  using Outcome = CompanyChoice::Outcome;
  // Tested before the name asked for: with nothing loaded, the list of open companies in that
  // message would be empty.
  if (loaded.empty()) return {"", Outcome::kNoneOpen, kNoCompanyOpen};
  if (asked) {
    // Names match byte for byte: "acme" does not choose "Acme".
    for (const auto& name : loaded)
      if (name == *asked) return {name, Outcome::kChosen, ""};
    return {"", Outcome::kNameOne,
            "Tally has no company \"" + *asked + "\" open; the companies open are:" + Listed(loaded)};
  }
  if (loaded.size() == 1) return {loaded.front(), Outcome::kChosen, ""};
  return {"", Outcome::kNameOne,
          "Tally has " + std::to_string(loaded.size()) +
              " companies open; name the one to use with --company:" + Listed(loaded)};
}

}  // namespace tally
