#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct curl_slist;

namespace tally {

// A libcurl easy handle with the header list it points to, cleaned up in
// that order. Null when libcurl could not make one of them.
class CurlHandle {
 public:
  CurlHandle() = default;
  // A new handle carrying these request headers; throws HttpError when
  // libcurl cannot make the handle or the list.
  explicit CurlHandle(std::initializer_list<const char*> headers);

  void* get() const { return easy_.get(); }  // CURL*
  curl_slist* headers() const { return headers_.get(); }

 private:
  struct FreeHeaders {
    void operator()(curl_slist* list) const noexcept;
  };
  struct CleanupEasy {
    void operator()(void* easy) const noexcept;
  };
  // Declared first so that it goes last: the handle points to the list.
  std::unique_ptr<curl_slist, FreeHeaders> headers_;
  std::unique_ptr<void, CleanupEasy> easy_;
};

// A request that got no HTTP answer: a URL that curl cannot use, a server
// that cannot be reached, a connection that broke, or no answer within the
// timeout. what() is curl's own words: its text for the code, then its
// detail ("Couldn't connect to server (Failed to connect to localhost port
// 9000 after 0 ms: Couldn't connect to server)").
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
// The most of Tally's own words that a message quotes: a LINEERROR, the
// sentence of a RESPONSE.
constexpr std::size_t kMaxQuotedWords = 300;

// What an HTTP server answered.
struct HttpReply {
  long status = 0;   // 200, 404, ...
  std::string body;  // as received, bytes unchanged
};

// An HTTP client for a Tally server: one libcurl handle, kept from one
// request to the next so that a run of requests to one server reuses its
// connection. Not for use from two threads at once.
//
// A request that changes the company goes out at most once. libcurl sends
// a request again, on a new connection, when the connection it reused is
// found closed before any byte of the answer: the server may have closed a
// connection it kept too long, or may have done what was asked and closed
// before answering, and the two look the same. So a request that changes
// the company is sent on a connection of its own, opened for it and closed
// after it (libcurl sends again only what went on a reused connection), and
// its body is handed to libcurl once, with no way back to its start: were
// libcurl ever to send it again, it could not, and the request ends as one
// that got no answer.
class HttpClient {
 public:
  HttpClient();  // throws HttpError when libcurl cannot make a handle

  // POSTs body to url ("http://localhost:9000") and waits for the whole
  // answer, at most timeout for the request from first to last byte.
  // The body goes as it is, as "text/xml; charset=utf-8" (what the program
  // sends is ASCII: every other character is a character reference), with
  // no "Expect: 100-continue" round before a long body. Redirects
  // are not followed; only http and https URLs are taken.
  // Any answer is returned, whatever its status; throws HttpError when none
  // came, or when it is longer than max_reply bytes (too_large(): "Tally's
  // reply is too large"), which is then not kept.
  HttpReply Post(const std::string& url, std::string_view body, std::chrono::milliseconds timeout,
                 Effect effect, std::size_t max_reply = kMaxImportReply);

 private:
  // Throws HttpError with curl's words unless code is CURLE_OK; kind is what
  // became of the request when it is not.
  void check(int code, HttpError::Kind kind = HttpError::Kind::kNotSent) const;

  CurlHandle curl_;
  // curl's detail of the last failure; where the handle has it, so that the
  // client is not moved (CURL_ERROR_SIZE).
  std::unique_ptr<char[]> error_ = std::make_unique<char[]>(256);
};

// What Tally said of an import request. Tally answers an import with a
// RESPONSE element (Tally.ERP 9) or an ENVELOPE whose HEADER holds a STATUS
// and whose BODY/DATA holds an IMPORTRESULT (TallyPrime); either holds the
// counts below and one LINEERROR per object it refused. A request it does
// not understand gets a RESPONSE holding only a sentence ("Unknown Request,
// cannot be processed").
struct TallyReply {
  // The body was a Tally answer: it held a count, a LINEERROR, a STATUS or
  // a RESPONSE sentence. When false, nothing below was found.
  bool understood = false;
  std::int64_t created = 0, altered = 0, deleted = 0, combined = 0, ignored = 0, errors = 0,
               cancelled = 0, exceptions = 0;
  std::string last_voucher_id, last_master_id;  // LASTVCHID, LASTMID; empty when absent
  std::optional<int> status;                    // HEADER/STATUS: 1 done, 0 failed
  std::vector<std::string> line_errors;         // the LINEERROR texts, in order
  std::string sentence;                         // a RESPONSE's own text, when it has one
  std::string excerpt;  // the start of a body that was not understood, for messages
  // Why nothing was taken from the body, said of it ("was cut short after
  // 130 bytes"; see ParseReply); understood is then false.
  std::string fault;

  // Understood, and it reports no error, exception, LINEERROR, failed
  // status or sentence.
  bool accepted() const;
  // Tally's words for a reply that is not accepted (the LINEERROR texts
  // joined by "; ", else the sentence, else the error counts); the counts
  // that are not zero for one that is ("created 1"); for a body that is not
  // understood, that and its start.
  std::string Words() const;
};

// Reads a Tally answer. Never throws: a body that is empty, not XML, cut
// short, nested deeper than Tally nests or not Tally's gives understood
// false, and nothing of it is taken. Tally's habits are taken as they come: character references to control characters (the &#4; before
// a reserved name) and raw control characters are dropped from texts, an
// unescaped "&" is read as itself, and a body in UTF-16 with a byte order
// mark is read as such. Texts are trimmed and given as UTF-8.
TallyReply ReadTallyReply(std::string_view body);

// What the server made of an import request, for the user.
struct ImportVerdict {
  bool accepted = false;  // HTTP 200 and a Tally reply that reports no error
  std::string words;      // TallyReply::Words(), led by "HTTP 500: " for a status other than 200
};
ImportVerdict JudgeImportReply(const HttpReply& reply);

}  // namespace tally
