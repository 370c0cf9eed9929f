/*
 * Posts XML to a Tally server through libcurl and turns the answer to an import into a verdict
 * with words for the user. HttpClient::Post sends the body and gathers a bounded reply through
 * Collect; a curl failure leaves it as an HttpError whose kind says whether the request may have
 * arrived. JudgeImportReply takes the HttpReply from there: ReadTallyReply parses the body and
 * walks a Reader over it to fill a TallyReply, whose accepted() and Words() make the verdict. The
 * curl handle keeps its options between requests, so Post sets again whatever depends on the
 * request.
 */
#include "tally_link/tally_server.h"

#include "tally_link/reply_text.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <mutex>
#include <pugixml.hpp>

namespace tally {
namespace {

// Where curl puts what the server answers, up to a bound.
struct ReplySink {
  std::string* body;
  std::size_t limit;
  // Tells a reply past its bound from one that could not be stored: Collect answers 0 for both,
  // and libcurl reports both as the same write error.
  bool over = false;
};

// An exception must not cross libcurl: a body that cannot be stored, or
// that goes past its bound, is answered 0, which ends the transfer as a
// write error.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* sink_pointer) noexcept {
  auto& sink = *static_cast<ReplySink*>(sink_pointer);
  const std::size_t n = size * count;
  // The min keeps the unsigned subtraction from wrapping. With a limit of 10 and 8 bytes held, 2
  // are left: a piece of 2 is taken, a piece of 3 is refused whole.
  if (n > sink.limit - std::min(sink.limit, sink.body->size())) {
    sink.over = true;
    return 0;
  }
  try {
    sink.body->append(data, n);
    return n;
  } catch (...) {
    return 0;
  }
}

// A request body handed to libcurl once, from its start to its end.
struct OnceBody {
  // What is still to be sent. It views the caller's bytes, which must outlive the transfer.
  std::string_view rest;
};

// Each call hands over the next piece and drops it from the view. A body of 20 bytes read through
// a buffer of 16 goes as 16, then 4, then 0, which libcurl takes as the end.
std::size_t ReadOnce(char* buffer, std::size_t size, std::size_t count, void* body_pointer) noexcept {
  auto& body = *static_cast<OnceBody*>(body_pointer);
  const std::size_t n = std::min(size * count, body.rest.size());
  std::copy_n(body.rest.data(), n, buffer);
  body.rest.remove_prefix(n);
  return n;
}

// libcurl asks for the body's start again only to send it again.
int RefuseRewind(void*, curl_off_t, int) noexcept { return CURL_SEEKFUNC_FAIL; }

// What became of a request that ended with the code: whether it may have
// reached the server.
HttpError::Kind KindOf(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return HttpError::Kind::kTimedOut;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OUT_OF_MEMORY:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
      return HttpError::Kind::kNotSent;
    // A code not listed above counts as a request that may have arrived, so an unforeseen failure
    // is never reported as certainly not sent.
    default:
      return HttpError::Kind::kNoAnswer;
  }
}

// The limit is in bytes and the shift gives whole megabytes: 4194304 is told as 4 MB.
std::string TooLargeWords(std::size_t limit) {
  return "Tally's reply is too large (more than " + std::to_string(limit >> 20) +
         " MB); it was not read";
}

CURL* Easy(const CurlHandle& handle) { return static_cast<CURL*>(handle.get()); }

}  // namespace

void CurlHandle::FreeHeaders::operator()(curl_slist* list) const noexcept {
  curl_slist_free_all(list);
}

void CurlHandle::CleanupEasy::operator()(void* easy) const noexcept {
  curl_easy_cleanup(static_cast<CURL*>(easy));
}

CurlHandle::CurlHandle(std::initializer_list<const char*> headers) {
  static std::once_flag global;
  // libcurl's global set-up has to come before the first handle and run once in the process;
  // call_once holds to that even when clients are made in several threads.
  std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  easy_.reset(curl_easy_init());
  if (easy_ == nullptr) throw HttpError("libcurl could not make a handle", HttpError::Kind::kNotSent);
  for (const char* h : headers) {
    // The append returns the head of the list, which stays the same pointer once the list has an
    // entry. Hence release() before reset(): a plain reset would free the list it is about to
    // keep. When the append fails, headers_ still owns the earlier entries and frees them as the
    // exception leaves.
    curl_slist* more = curl_slist_append(headers_.get(), h);
    if (more == nullptr) throw HttpError("libcurl could not make a header list", HttpError::Kind::kNotSent);
    headers_.release();
    headers_.reset(more);
  }
}

// A header name with nothing after its colon tells libcurl to leave that header out.
HttpClient::HttpClient() : curl_({"Content-Type: text/xml; charset=utf-8", "Expect:"}) {
  // The header file gives the buffer as a plain 256, since it does not include curl's; this stops
  // the build if libcurl ever needs more.
  static_assert(256 >= CURL_ERROR_SIZE);
  error_[0] = '\0';
  check(curl_easy_setopt(Easy(curl_), CURLOPT_ERRORBUFFER, error_.get()));
  // Keeps libcurl from using signals for its timeouts, which would disturb a program with several
  // threads.
  check(curl_easy_setopt(Easy(curl_), CURLOPT_NOSIGNAL, 1L));
  check(curl_easy_setopt(Easy(curl_), CURLOPT_PROTOCOLS_STR, "http,https"));
  // libcurl keeps the pointer and does not copy the list, so curl_ has to own it for as long as
  // the handle is used.
  check(curl_easy_setopt(Easy(curl_), CURLOPT_HTTPHEADER, curl_.headers()));
  check(curl_easy_setopt(Easy(curl_), CURLOPT_WRITEFUNCTION, &Collect));
  check(curl_easy_setopt(Easy(curl_), CURLOPT_POST, 1L));
}

// The default kind suits the option calls, which run before anything is sent. Calls made after the
// transfer has started must pass their own kind.
void HttpClient::check(int code, HttpError::Kind kind) const {
  if (code == CURLE_OK) return;
  std::string words = curl_easy_strerror(static_cast<CURLcode>(code));
  if (error_[0] != '\0') words += std::string(" (") + error_.get() + ")";
  throw HttpError(words, kind);
}

HttpReply HttpClient::Post(const std::string& url, std::string_view body,
                           std::chrono::milliseconds timeout, Effect effect, std::size_t max_reply) {
  // The buffer outlives a request, so an old detail would otherwise be quoted with a new failure.
  error_[0] = '\0';
  HttpReply reply;
  ReplySink sink{&reply.body, max_reply};
  OnceBody once{body};
  CURL* h = Easy(curl_);
  const bool changes = effect == Effect::kChanges;
  check(curl_easy_setopt(h, CURLOPT_URL, url.c_str()));
  // Both options are set either way, because a read that follows an import would otherwise inherit
  // the import's single-use connection.
  check(curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, changes ? 1L : 0L));
  check(curl_easy_setopt(h, CURLOPT_FORBID_REUSE, changes ? 1L : 0L));
  if (changes) {
    // With null here libcurl takes the body from the read callback; it also drops the pointer that
    // an earlier read left behind.
    check(curl_easy_setopt(h, CURLOPT_POSTFIELDS, static_cast<const char*>(nullptr)));
    check(curl_easy_setopt(h, CURLOPT_READFUNCTION, &ReadOnce));
    check(curl_easy_setopt(h, CURLOPT_READDATA, &once));
    check(curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, &RefuseRewind));
  } else {
    check(curl_easy_setopt(h, CURLOPT_READFUNCTION, static_cast<curl_read_callback>(nullptr)));
    check(curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, static_cast<curl_seek_callback>(nullptr)));
    // An empty view may have a null data(), and null would send libcurl to the read callback
    // instead of posting an empty body. libcurl does not copy these bytes; the caller's view
    // covers the transfer.
    check(curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.empty() ? "" : body.data()));
  }
  // The length must be given: the body is a view with no promised terminating zero, and the read
  // callback does not announce a size.
  check(curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())));
  // libcurl takes 0 as no time limit at all.
  check(curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count())));
  check(curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink));
  // A length that the server announces is refused before anything is read.
  check(curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_reply)));
  const CURLcode done = curl_easy_perform(h);
  // Nothing of this request's is left for the next one to use.
  curl_easy_setopt(h, CURLOPT_READDATA, static_cast<void*>(nullptr));
  // Tested before the general check, since a reply stopped by Collect ends as a write error and
  // would be thrown as kNoAnswer. The flag covers replies that announce no length, the code those
  // that announce too much.
  if (sink.over || done == CURLE_FILESIZE_EXCEEDED) {
    std::string().swap(reply.body);
    throw HttpError(TooLargeWords(max_reply), HttpError::Kind::kTooLarge);
  }
  check(done, KindOf(done));
  // The request has been answered by now, so a failure here must not claim that it was not sent.
  check(curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status), HttpError::Kind::kNoAnswer);
  return reply;
}

// ---------------------------------------------------------------------------
// Tally's answer

namespace {

struct Counter {
  const char* name;
  std::int64_t TallyReply::*field;
};

// Reader marks what it has seen by position in this table, and Words() lists the counts in this
// order.
constexpr Counter kCounters[] = {
    {"CREATED", &TallyReply::created},     {"ALTERED", &TallyReply::altered},
    {"DELETED", &TallyReply::deleted},     {"COMBINED", &TallyReply::combined},
    {"IGNORED", &TallyReply::ignored},     {"ERRORS", &TallyReply::errors},
    {"CANCELLED", &TallyReply::cancelled}, {"EXCEPTIONS", &TallyReply::exceptions},
};

// Every element of the answer, in document order. The walk is pugixml's,
// which takes no stack for the depth.
class Reader final : public pugi::xml_tree_walker {
 public:
  explicit Reader(TallyReply& r) : r_(r) {}

  // Returning true keeps the walk going; false would end it at this node.
  bool for_each(pugi::xml_node& node) override {
    if (node.type() == pugi::node_element) Take(node);
    return true;
  }

 private:
  void Take(const pugi::xml_node& e) {
    const std::string_view name = e.name();
    if (name == "LINEERROR") {
      r_.line_errors.push_back(Quoted(OwnText(e)));
      r_.understood = true;
    } else if (name == "LASTVCHID") {
      // The ids do not set understood, so a body that holds nothing else still counts as no Tally
      // reply. A later id replaces an earlier one.
      r_.last_voucher_id = Quoted(OwnText(e));
    } else if (name == "LASTMID") {
      r_.last_master_id = Quoted(OwnText(e));
    } else if (name == "STATUS" && std::string_view(e.parent().name()) == "HEADER") {
      // The first STATUS that reads as a number stands; one that does not is passed over.
      if (const auto v = Number(e); v && !r_.status) {
        r_.status = static_cast<int>(*v);
        r_.understood = true;
      }
    } else if (name == "RESPONSE") {
      if (std::string s = OwnText(e); !s.empty() && r_.sentence.empty()) {
        r_.sentence = Quoted(std::move(s));
        r_.understood = true;
      }
    } else {
      for (std::size_t i = 0; i < std::size(kCounters); ++i) {
        // The first readable number for a name stands: after a CREATED of 2, a later CREATED of 5
        // is passed over. An unreadable one leaves the name open for the next.
        if (name != kCounters[i].name || seen_[i]) continue;
        if (const auto v = Number(e)) {
          r_.*kCounters[i].field = *v;
          seen_[i] = true;
          r_.understood = true;
        }
      }
    }
  }

  // The whole text must be a number: "12" gives 12 and "-3" gives -3, while an empty text, "12 x"
  // or a value too big for 64 bits gives none.
  static std::optional<std::int64_t> Number(const pugi::xml_node& e) {
    const std::string text = OwnText(e);
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
  }

  TallyReply& r_;
  // Needed beside the fields, as a field of 0 does not tell a count of zero from one not yet read.
  bool seen_[std::size(kCounters)] = {};
};

}  // namespace

TallyReply ReadTallyReply(std::string_view body) {
  TallyReply r;
  pugi::xml_document doc;
  // Nothing is taken from a reply that is not whole: counts read before a
  // cut would say less than Tally did.
  r.fault = ParseReply(body, doc);
  if (!r.fault.empty()) return r;
  Reader reader(r);
  doc.traverse(reader);
  if (!r.understood) r.excerpt = Excerpt(body);
  return r;
}

ImportVerdict JudgeImportReply(const HttpReply& reply) {
  const TallyReply tally = ReadTallyReply(reply.body);
  if (reply.status == 200) return {tally.accepted(), tally.Words()};
  std::string words = "HTTP " + std::to_string(reply.status);
  // For another status, a body that is not Tally's is only quoted, without the remark that it is
  // no Tally reply; an empty one leaves "HTTP 404" alone.
  if (tally.understood || !tally.fault.empty()) {
    words += ": " + tally.Words();
  } else if (!tally.excerpt.empty()) {
    words += ": \"" + tally.excerpt + "\"";
  }
  return {false, words};
}

bool TallyReply::accepted() const {
  // A missing status passes as 1, since not every reply has one. The ignored and cancelled counts
  // do not stand in the way.
  return understood && errors == 0 && exceptions == 0 && line_errors.empty() &&
         status.value_or(1) != 0 && sentence.empty();
}

std::string TallyReply::Words() const {
  if (!fault.empty()) return "Tally's reply " + fault;
  if (!understood) {
    return excerpt.empty() ? "the answer is not a Tally reply: it is empty"
                           : "the answer is not a Tally reply: \"" + excerpt + "\"";
  }
  std::string words;
  const auto join = [&words](const std::string& part) {
    if (part.empty()) return;
    if (!words.empty()) words += "; ";
    words += part;
  };
  // With created 2, altered 1 and errors 3, counts(false) gives "created 2, altered 1" and
  // counts(true) gives "errors 3".
  const auto counts = [this](bool of_errors) {
    std::string out;
    for (const Counter& c : kCounters) {
      const bool is_error = c.field == &TallyReply::errors || c.field == &TallyReply::exceptions;
      if (is_error != of_errors || this->*c.field == 0) continue;
      std::string name = c.name;
      // Works only for names in plain capitals, as those in kCounters are.
      for (char& ch : name) ch = static_cast<char>(ch - 'A' + 'a');
      if (!out.empty()) out += ", ";
      out += name + " " + std::to_string(this->*c.field);
    }
    return out;
  };
  if (accepted()) {
    const std::string done = counts(false);
    return done.empty() ? "nothing created or altered" : done;
  }
  for (const std::string& e : line_errors) join(e);
  if (words.empty()) join(sentence);
  if (words.empty()) join(counts(true));
  // Reached when the status alone is bad, or when the LINEERROR texts were all empty, so that a
  // refusal is never without words.
  if (words.empty()) join("Tally answered with status " + std::to_string(status.value_or(0)));
  return words;
}

}  // namespace tally
