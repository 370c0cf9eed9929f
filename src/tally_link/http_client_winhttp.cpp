// HttpClient on WinHTTP, Windows' own HTTP library. Its failures are told
// in the words the libcurl side uses (curl's text for what happened, then
// its detail), so that a message reads the same on both systems.
#include "tally_link/http_client.h"

#include <winsock2.h>
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "platform/paths.h"

namespace tally {
namespace {

// A WinHTTP handle, closed when it goes.
class InternetHandle {
 public:
  InternetHandle() = default;
  explicit InternetHandle(HINTERNET h) : h_(h) {}
  ~InternetHandle() { Close(); }
  InternetHandle(InternetHandle&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
  InternetHandle& operator=(InternetHandle&& other) noexcept {
    if (this != &other) {
      Close();
      h_ = std::exchange(other.h_, nullptr);
    }
    return *this;
  }
  HINTERNET get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  void Close() noexcept {
    if (h_ != nullptr) ::WinHttpCloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HINTERNET h_ = nullptr;
};

// WinHTTP's own sentence for the error, without its closing period and
// line break; its number where it has none.
std::string WinHttpWords(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      ::GetModuleHandleW(L"winhttp.dll"), error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string words;
  if (n > 0 && text != nullptr) words = platform::Utf8(std::wstring_view(text, n));
  if (text != nullptr) ::LocalFree(text);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == '.' ||
                            words.back() == ' '))
    words.pop_back();
  return words.empty() ? "WinHTTP error " + std::to_string(error) : words;
}

// The socket's own errors, which Wine's WinHTTP passes on, as WinHTTP's.
DWORD AsWinHttpError(DWORD error) {
  switch (error) {
    case WSAETIMEDOUT:
      return ERROR_WINHTTP_TIMEOUT;
    case WSAECONNREFUSED:
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH:
      return ERROR_WINHTTP_CANNOT_CONNECT;
    case WSAECONNRESET:
    case WSAECONNABORTED:
      return ERROR_WINHTTP_CONNECTION_ERROR;
    default:
      return error;
  }
}

using Clock = std::chrono::steady_clock;

// The parts of a URL that WinHTTP needs.
struct Target {
  bool secure = false;
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path;  // with its query; "/" when the URL names none
  std::string host_text;
};

Target ParseUrl(const std::string& url) {
  const std::wstring wide = platform::Wide(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength =
      static_cast<DWORD>(-1);
  if (!::WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_WINHTTP_UNRECOGNIZED_SCHEME)
      throw HttpError("Unsupported protocol (Protocol \"" + url.substr(0, url.find(':')) +
                          "\" not supported or disabled in libcurl)",
                      HttpError::Kind::kNotSent);
    throw HttpError("URL using bad/illegal format or missing URL (" + WinHttpWords(error) + ")",
                    HttpError::Kind::kNotSent);
  }
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
    throw HttpError("Unsupported protocol", HttpError::Kind::kNotSent);
  Target t;
  t.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  t.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  t.port = parts.nPort;
  t.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  if (parts.lpszExtraInfo != nullptr) t.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (t.path.empty()) t.path = L"/";
  t.host_text = platform::Utf8(t.host);
  if (t.host.empty()) throw HttpError("URL using bad/illegal format or missing URL", HttpError::Kind::kNotSent);
  return t;
}

// The milliseconds left before the deadline, at least one: WinHTTP takes 0
// for no bound at all.
int Left(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 1, 0x7fffffff));
}

// Each phase of a request (resolving, connecting, sending, waiting for the
// answer's head, reading its body) waits at most for what is left of the
// request's time.
void Bound(HINTERNET request, Clock::time_point deadline) {
  const int left = Left(deadline);
  ::WinHttpSetTimeouts(request, left, left, left, left);
  DWORD head = static_cast<DWORD>(left);
  ::WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &head, sizeof head);
}

}  // namespace

// One WinHTTP session, kept from one request to the next. Each request goes
// on a connection of its own, opened for it and closed after it: a session's
// pool of connections is not always its own (Wine's WinHTTP keeps one for the
// process), so a request that changes the company could otherwise go on a
// connection that a read left open, and be sent again on a new one were that
// found closed. Its body is handed to WinHTTP once.
class HttpClient::Handle {
 public:
  Handle() : session_(OpenSession()) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HttpReply Post(const std::string& url, std::string_view body, std::chrono::milliseconds timeout,
                 Effect, std::size_t max_reply) {
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + timeout;
    const Target target = ParseUrl(url);
    InternetHandle connection(::WinHttpConnect(session_.get(), target.host.c_str(), target.port, 0));
    if (!connection) throw Failure(::GetLastError(), target, start, 0, HttpError::Kind::kNotSent);
    InternetHandle request(::WinHttpOpenRequest(connection.get(), L"POST", target.path.c_str(), nullptr,
                                                WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                target.secure ? WINHTTP_FLAG_SECURE : 0));
    if (!request) throw Failure(::GetLastError(), target, start, 0, HttpError::Kind::kNotSent);
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    ::WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
    DWORD no_keep_alive = WINHTTP_DISABLE_KEEP_ALIVE;
    ::WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &no_keep_alive, sizeof no_keep_alive);
    Bound(request.get(), deadline);
    static constexpr wchar_t kHeaders[] = L"Accept: */*\r\nContent-Type: text/xml; charset=utf-8\r\n";
    // The body goes whole, in one call: nothing of it is kept to send again.
    if (!::WinHttpSendRequest(request.get(), kHeaders, static_cast<DWORD>(-1L),
                              const_cast<char*>(body.empty() ? "" : body.data()), static_cast<DWORD>(body.size()),
                              static_cast<DWORD>(body.size()), 0))
      throw Failure(::GetLastError(), target, start, 0, KindOfSending(::GetLastError()));
    Bound(request.get(), deadline);
    if (!::WinHttpReceiveResponse(request.get(), nullptr))
      throw Failure(::GetLastError(), target, start, 0, KindOfSending(::GetLastError()));

    HttpReply reply;
    DWORD status = 0, size = sizeof status;
    if (!::WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                               WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
      throw Failure(::GetLastError(), target, start, 0, HttpError::Kind::kNoAnswer);
    reply.status = static_cast<long>(status);
    // A length that the server announces is refused before anything is read.
    wchar_t length[32] = {};
    DWORD length_size = sizeof length;
    const bool announced = ::WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_CONTENT_LENGTH,
                                                 WINHTTP_HEADER_NAME_BY_INDEX, length, &length_size,
                                                 WINHTTP_NO_HEADER_INDEX) != FALSE;
    const unsigned long long announced_length = announced ? std::wcstoull(length, nullptr, 10) : 0;
    if (announced && announced_length > max_reply) throw HttpError::TooLarge(max_reply);
    BoundedBody sink(reply.body, max_reply);
    std::vector<char> piece(1 << 16);
    for (;;) {
      Bound(request.get(), deadline);
      DWORD got = 0;
      if (!::WinHttpReadData(request.get(), piece.data(), static_cast<DWORD>(piece.size()), &got))
        throw Failure(::GetLastError(), target, start, reply.body.size(), HttpError::Kind::kNoAnswer);
      if (got == 0) {
        // The connection closed before the length the server announced
        // (WinHTTP ends the body there as if it were whole).
        if (announced && reply.body.size() < announced_length)
          throw HttpError("Transferred a partial file (transfer closed with " +
                              std::to_string(announced_length - reply.body.size()) + " bytes remaining to read)",
                          HttpError::Kind::kNoAnswer);
        break;
      }
      if (!sink.Append(piece.data(), got)) {
        std::string().swap(reply.body);
        throw HttpError::TooLarge(max_reply);
      }
      if (Clock::now() >= deadline)
        throw Failure(ERROR_WINHTTP_TIMEOUT, target, start, reply.body.size(), HttpError::Kind::kTimedOut);
    }
    return reply;
  }

 private:
  // No proxy: Tally is reached on the machine or its network, directly.
  static InternetHandle OpenSession() {
    InternetHandle session(::WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                         WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) throw HttpError("WinHTTP could not make a session", HttpError::Kind::kNotSent);
    return session;
  }

  // Whether a request whose sending failed with the error reached a server.
  static HttpError::Kind KindOfSending(DWORD error) {
    switch (AsWinHttpError(error)) {
      case ERROR_WINHTTP_TIMEOUT:
        return HttpError::Kind::kTimedOut;
      case ERROR_WINHTTP_CANNOT_CONNECT:
      case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      case ERROR_WINHTTP_INVALID_URL:
      case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
      case ERROR_NOT_ENOUGH_MEMORY:
      case ERROR_WINHTTP_SECURE_FAILURE:
      case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED:
        return HttpError::Kind::kNotSent;
      default:
        return HttpError::Kind::kNoAnswer;
    }
  }

  // The failure in curl's words for what happened, WinHTTP's sentence in
  // the detail.
  static HttpError Failure(DWORD error, const Target& target, Clock::time_point start, std::size_t received,
                           HttpError::Kind kind) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    const std::string port = std::to_string(target.port);
    error = AsWinHttpError(error);
    switch (error) {
      case ERROR_WINHTTP_CANNOT_CONNECT:
        return HttpError("Couldn't connect to server (Failed to connect to " + target.host_text + " port " + port +
                             " after " + std::to_string(ms) + " ms: Couldn't connect to server)",
                         HttpError::Kind::kNotSent);
      case ERROR_WINHTTP_NAME_NOT_RESOLVED:
        return HttpError("Couldn't resolve host name (Could not resolve host: " + target.host_text + ")",
                         HttpError::Kind::kNotSent);
      case ERROR_WINHTTP_TIMEOUT:
        return HttpError("Timeout was reached (Operation timed out after " + std::to_string(ms) +
                             " milliseconds with " + std::to_string(received) + " bytes received)",
                         kind == HttpError::Kind::kNotSent ? kind : HttpError::Kind::kTimedOut);
      case ERROR_WINHTTP_CONNECTION_ERROR:
      case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
        return HttpError(received == 0 && kind != HttpError::Kind::kNotSent
                             ? "Server returned nothing (no headers, no data) (Empty reply from server)"
                             : "Failure when receiving data from the peer (" + WinHttpWords(error) + ")",
                         kind);
      default:
        return HttpError(WinHttpWords(error), kind);
    }
  }

  InternetHandle session_;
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
