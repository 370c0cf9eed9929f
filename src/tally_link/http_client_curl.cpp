// HttpClient on libcurl.
#include "tally_link/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <initializer_list>
#include <mutex>

namespace tally {
namespace {

// A libcurl easy handle with the header list it points to, cleaned up in
// that order.
class CurlHandle {
 public:
  // A new handle carrying these request headers; throws HttpError when
  // libcurl cannot make the handle or the list.
  explicit CurlHandle(std::initializer_list<const char*> headers) {
    static std::once_flag global;
    std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    easy_.reset(curl_easy_init());
    if (easy_ == nullptr) throw HttpError("libcurl could not make a handle", HttpError::Kind::kNotSent);
    for (const char* h : headers) {
      curl_slist* more = curl_slist_append(headers_.get(), h);
      if (more == nullptr) throw HttpError("libcurl could not make a header list", HttpError::Kind::kNotSent);
      headers_.release();
      headers_.reset(more);
    }
  }

  CURL* get() const { return easy_.get(); }
  curl_slist* headers() const { return headers_.get(); }

 private:
  struct FreeHeaders {
    void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
  };
  struct CleanupEasy {
    void operator()(CURL* easy) const noexcept { curl_easy_cleanup(easy); }
  };
  // Declared first so that it goes last: the handle points to the list.
  std::unique_ptr<curl_slist, FreeHeaders> headers_;
  std::unique_ptr<CURL, CleanupEasy> easy_;
};

// An exception must not cross libcurl: a body that cannot be stored, or
// that goes past its bound, is answered 0, which ends the transfer as a
// write error.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* sink_pointer) noexcept {
  auto& sink = *static_cast<BoundedBody*>(sink_pointer);
  const std::size_t n = size * count;
  try {
    return sink.Append(data, n) ? n : 0;
  } catch (...) {
    return 0;
  }
}

// A request body handed to libcurl once, from its start to its end.
struct OnceBody {
  std::string_view rest;
};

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
    default:
      return HttpError::Kind::kNoAnswer;
  }
}

}  // namespace

// One easy handle, kept from one request to the next. A request that
// changes the company goes on a fresh connection that is not kept
// (libcurl sends again only what went on a reused connection), and its body
// is handed to libcurl once, with no way back to its start: were libcurl
// ever to send it again, it could not.
class HttpClient::Handle {
 public:
  Handle() : curl_({"Content-Type: text/xml; charset=utf-8", "Expect:"}) {
    error_[0] = '\0';
    check(curl_easy_setopt(curl_.get(), CURLOPT_ERRORBUFFER, error_));
    check(curl_easy_setopt(curl_.get(), CURLOPT_NOSIGNAL, 1L));
    check(curl_easy_setopt(curl_.get(), CURLOPT_PROTOCOLS_STR, "http,https"));
    check(curl_easy_setopt(curl_.get(), CURLOPT_HTTPHEADER, curl_.headers()));
    check(curl_easy_setopt(curl_.get(), CURLOPT_WRITEFUNCTION, &Collect));
    check(curl_easy_setopt(curl_.get(), CURLOPT_POST, 1L));
  }
  // libcurl keeps the address of error_.
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HttpReply Post(const std::string& url, std::string_view body, std::chrono::milliseconds timeout,
                 Effect effect, std::size_t max_reply) {
    error_[0] = '\0';
    HttpReply reply;
    BoundedBody sink(reply.body, max_reply);
    OnceBody once{body};
    CURL* h = curl_.get();
    const bool changes = effect == Effect::kChanges;
    check(curl_easy_setopt(h, CURLOPT_URL, url.c_str()));
    check(curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, changes ? 1L : 0L));
    check(curl_easy_setopt(h, CURLOPT_FORBID_REUSE, changes ? 1L : 0L));
    if (changes) {
      check(curl_easy_setopt(h, CURLOPT_POSTFIELDS, static_cast<const char*>(nullptr)));
      check(curl_easy_setopt(h, CURLOPT_READFUNCTION, &ReadOnce));
      check(curl_easy_setopt(h, CURLOPT_READDATA, &once));
      check(curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, &RefuseRewind));
    } else {
      check(curl_easy_setopt(h, CURLOPT_READFUNCTION, static_cast<curl_read_callback>(nullptr)));
      check(curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, static_cast<curl_seek_callback>(nullptr)));
      check(curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.empty() ? "" : body.data()));
    }
    check(curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())));
    check(curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count())));
    check(curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink));
    // A length that the server announces is refused before anything is read.
    check(curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_reply)));
    const CURLcode done = curl_easy_perform(h);
    // Nothing of this request's is left for the next one to use.
    curl_easy_setopt(h, CURLOPT_READDATA, static_cast<void*>(nullptr));
    if (sink.over() || done == CURLE_FILESIZE_EXCEEDED) {
      std::string().swap(reply.body);
      throw HttpError::TooLarge(max_reply);
    }
    check(done, KindOf(done));
    check(curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status), HttpError::Kind::kNoAnswer);
    return reply;
  }

 private:
  // Throws HttpError with curl's words unless code is CURLE_OK; kind is what
  // became of the request when it is not.
  void check(CURLcode code, HttpError::Kind kind = HttpError::Kind::kNotSent) const {
    if (code == CURLE_OK) return;
    std::string words = curl_easy_strerror(code);
    if (error_[0] != '\0') words += std::string(" (") + error_ + ")";
    throw HttpError(words, kind);
  }

  CurlHandle curl_;
  char error_[CURL_ERROR_SIZE];  // curl's detail of the last failure
};

HttpClient::HttpClient() : handle_(std::make_unique<Handle>()) {}
HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

HttpReply HttpClient::Post(const std::string& url, std::string_view body,
                           std::chrono::milliseconds timeout, Effect effect, std::size_t max_reply) {
  return handle_->Post(url, body, timeout, effect, max_reply);
}

}  // namespace tally
