#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tally {

// A request that got no HTTP answer: a URL that cannot be used, a server
// that cannot be reached, a connection that broke, or no answer within the
// timeout. what() is the HTTP library's own words: curl's text for the code,
// then its detail ("Couldn't connect to server (Failed to connect to
// localhost port 9000 after 0 ms: Couldn't connect to server)").
class HttpError : public std::runtime_error {
 public:
  // What became of the request.
  enum class Kind {
    kNotSent,   // it never reached a server: a URL that cannot be used, no server there
    kNoAnswer,  // it went out, and the connection broke before the whole answer
    kTimedOut,  // it went out, and no whole answer came within the timeout
    kTooLarge,  // it was answered at more length than is read (see Post)
  };
  HttpError(const std::string& words, Kind kind) : std::runtime_error(words), kind_(kind) {}
  // The error of an answer longer than limit bytes, which was not read:
  // "Tally's reply is too large (more than 4 MB); it was not read".
  static HttpError TooLarge(std::size_t limit);

  Kind kind() const { return kind_; }
  // No answer came within the timeout; the server may still have the request.
  bool timed_out() const { return kind_ == Kind::kTimedOut; }
  // The answer was longer than the most that is read of one (see Post), and
  // was not read: the server did take the request.
  bool too_large() const { return kind_ == Kind::kTooLarge; }
  // The server may have the request, and may have done what it asks.
  bool may_have_arrived() const { return kind_ != Kind::kNotSent; }

 private:
  Kind kind_;
};

// What a request does to the company in Tally.
enum class Effect {
  kReads,    // only reads: sent again, it does no harm
  kChanges,  // imports: sent twice, it books twice
};

// The most of one answer that is read. Tally answers an import with its
// counts and a line per object it refused: a few hundred bytes an object.
constexpr std::size_t kMaxImportReply = std::size_t{4} << 20;
// A list of a company's objects (its ledgers, its vouchers of a span) may be
// long.
constexpr std::size_t kMaxListReply = std::size_t{64} << 20;

// What an HTTP server answered.
struct HttpReply {
  long status = 0;   // 200, 404, ...
  std::string body;  // as received, bytes unchanged
};

// An HTTP client for a Tally server: one handle of the platform's HTTP
// library, kept from one request to the next so that a run of requests to
// one server reuses its connection. Not for use from two threads at once.
//
// The build picks its implementation, one file for each library: libcurl
// (http_client_curl.cpp). Every implementation keeps the promises below.
//
// A request that changes the company goes out at most once. An HTTP library
// sends a request again, on a new connection, when the connection it reused
// is found closed before any byte of the answer: the server may have closed
// a connection it kept too long, or may have done what was asked and closed
// before answering, and the two look the same. So a request that changes
// the company is sent on a connection of its own, opened for it and closed
// after it, and is never sent again: were the library to try, the request
// ends as one that got no answer.
class HttpClient {
 public:
  HttpClient();  // throws HttpError when the library cannot make a handle
  ~HttpClient();
  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;

  // POSTs body to url ("http://localhost:9000") and waits for the whole
  // answer, at most timeout for the request from first to last byte.
  // The body goes as it is, as "text/xml; charset=utf-8" (what the program
  // sends is ASCII: every other character is a character reference), with
  // no "Expect: 100-continue" round before a long body. Redirects
  // are not followed; only http and https URLs are taken.
  // Any answer is returned, whatever its status; throws HttpError when none
  // came, or when it is longer than max_reply bytes (HttpError::TooLarge),
  // which is then not kept.
  HttpReply Post(const std::string& url, std::string_view body, std::chrono::milliseconds timeout,
                 Effect effect, std::size_t max_reply = kMaxImportReply);

 private:
  class Handle;  // the library's handle and what it keeps between requests
  std::unique_ptr<Handle> handle_;
};

// An answer's body as an implementation of HttpClient collects it: bytes
// appended up to the most that is read of it.
class BoundedBody {
 public:
  BoundedBody(std::string& body, std::size_t limit) : body_(body), limit_(limit) {}
  // Appends the bytes; false, and nothing appended, when they would take the
  // body past its limit (over() is then true). Throws std::bad_alloc.
  bool Append(const char* data, std::size_t n) {
    if (n > limit_ - std::min(limit_, body_.size())) {
      over_ = true;
      return false;
    }
    body_.append(data, n);
    return true;
  }
  bool over() const { return over_; }
  std::size_t limit() const { return limit_; }

 private:
  std::string& body_;
  std::size_t limit_;
  bool over_ = false;
};

}  // namespace tally
