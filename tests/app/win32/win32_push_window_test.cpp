// The Win32 push window: the rows listed as Tally answers them, the counts
// last, a push that cannot go on said in a box, and a close while rows are
// sent; against a Tally on loopback that answers as Tally does.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "app/win32/look.h"
#include "app/win32/push_window.h"
#include "app/window_core/push_window_texts.h"
#include "support/fixtures.h"
#include "recording_boxes.h"

namespace tally::win32 {
namespace {

using tally::test::TempDir;
using window::BoxText;
using window::MessageIcon;

// Tally's answer to an import: how many masters it created, and the line
// of an error.
std::string TallyAnswer(int created, int errors, const std::string& line_error = "") {
  // The error text goes into the XML as it is given, so the caller escapes it itself: an
  // apostrophe is passed as &apos;. With no text the LINEERROR line is left out altogether.
  std::string r = "<RESPONSE>\r\n";
  if (!line_error.empty()) r += "<LINEERROR>" + line_error + "</LINEERROR>\r\n";
  return r + "<CREATED>" + std::to_string(created) +
         "</CREATED>\r\n<ALTERED>0</ALTERED>\r\n<DELETED>0</DELETED>\r\n<LASTVCHID>0</LASTVCHID>\r\n"
         "<LASTMID>0</LASTMID>\r\n<COMBINED>0</COMBINED>\r\n<IGNORED>0</IGNORED>\r\n<ERRORS>" +
         std::to_string(errors) + "</ERRORS>\r\n<CANCELLED>0</CANCELLED>\r\n<EXCEPTIONS>0</EXCEPTIONS>\r\n</RESPONSE>\r\n";
}

// An HTTP server on loopback, one connection at a time, each request
// answered by `answer` with the request's body (Winsock: the tests' Tally
// stand-in is not built for Windows).
class LoopbackTally {
 public:
  using Answer = std::function<std::string(const std::string& body)>;
  // Listens before the thread starts, so a client may connect as soon as the constructor returns:
  // a connection made before the first accept waits in the listener's queue.
  explicit LoopbackTally(Answer answer) : answer_(std::move(answer)) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the address is still zero, which lets the system choose a free one; getsockname
    // then reads back which it chose, for url().
    if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, 4) != 0)
      throw std::runtime_error("the loopback Tally cannot listen");
    int length = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  // The order matters: stop_ is set first, then closing the listener ends an accept that is
  // waiting, and the join lets a request being answered finish. Winsock is released only once the
  // thread no longer uses it.
  ~LoopbackTally() {
    stop_ = true;
    closesocket(listener_);
    thread_.join();
    WSACleanup();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  void Serve() {
    while (!stop_) {
      SOCKET c = accept(listener_, nullptr, nullptr);
      if (c == INVALID_SOCKET) return;
      std::string got;
      char buffer[4096];
      // body_at stays npos until the blank line after the head has come; length stays 0 for a
      // request without a Content-Length, which is then complete at the end of its head.
      std::size_t body_at = std::string::npos, length = 0;
      for (;;) {
        const int n = recv(c, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
        // Searches all that has come so far, not just the last piece, since the blank line may be
        // split between two recv calls. Once it is found, the test on body_at keeps the head from
        // being parsed again.
        if (body_at == std::string::npos && (body_at = got.find("\r\n\r\n")) != std::string::npos) {
          body_at += 4;
          std::string head = got.substr(0, body_at);
          // Header names may come in any case, so a lowered copy of the head is searched; the body
          // in `got` keeps its case for `answer_`.
          for (char& ch : head) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
          if (const auto at = head.find("content-length:"); at != std::string::npos)
            length = std::stoul(head.substr(at + 15));
        }
        // With a head of 200 bytes, its blank line included, and a Content-Length of 500, reading
        // stops at 700 bytes. Waiting for the client to close instead could hang, as it keeps the
        // connection open for the reply.
        if (body_at != std::string::npos && got.size() >= body_at + length) break;
      }
      // Runs on the server's thread, so whatever an answer shares with the test needs a lock, an
      // atomic or a window message.
      const std::string reply = answer_(body_at == std::string::npos ? "" : got.substr(body_at));
      const std::string http = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                               std::to_string(reply.size()) + "\r\nConnection: close\r\n\r\n" + reply;
      send(c, http.data(), static_cast<int>(http.size()), 0);
      shutdown(c, SD_SEND);
      closesocket(c);
    }
  }

  Answer answer_;
  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A workbook of items in .csv: a heading, then one row an item.
std::filesystem::path Workbook(const TempDir& dir, int items) {
  std::string csv = "Name,Group,Unit\n";
  // The heading is row 1 of the workbook, so item 1 is on row 2 and "Item 2" is reported as row 3.
  for (int i = 1; i <= items; ++i) csv += "Item " + std::to_string(i) + ",Group,Nos\n";
  tally::test::WriteFile(dir / "import_ITEM.csv", csv);
  return dir / "import_ITEM.csv";
}

std::vector<std::string> ListedRows(HWND list) {
  std::vector<std::string> rows;
  const auto n = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    // LB_GETTEXTLEN leaves out the terminating null that LB_GETTEXT writes, hence the one more;
    // the resize to the length copied takes it off again.
    std::wstring text(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()))));
    rows.push_back(Utf8(text));
  }
  return rows;
}

TEST(Win32PushWindow, ListsEachRowAsItIsAnsweredAndTheCountsLast) {
  TempDir dir;
  RecordingBoxes boxes;
  const auto w = PushWindow::Load(boxes);
  HWND list = w->Control("lstRows");
  std::mutex mutex;
  std::vector<LRESULT> listed_when_asked;  // the rows listed when each request came
  // Declared after the window, the mutex and the vector its answer uses, so it is destroyed first
  // and its thread has ended before they go.
  LoopbackTally tally([&](const std::string& body) {
    {
      std::lock_guard lock(mutex);
      // Sent from the server's thread, this waits until the window's own thread handles it, so
      // Push must keep handling messages while a request is open. The test's thread never takes
      // the mutex, so holding it here cannot block the two on each other.
      listed_when_asked.push_back(SendMessageW(list, LB_GETCOUNT, 0, 0));
    }
    // The middle row is refused, so that the third shows the push going on after an error.
    return body.find("<NAME>Item 2</NAME>") != std::string::npos
               ? TallyAnswer(0, 1, "Could not find Unit &apos;Nos&apos;!")
               : TallyAnswer(1, 0);
  });
  PushSettings settings;
  settings.workbook = Workbook(dir, 3);
  settings.url = tally.url();
  w->Show();
  EXPECT_EQ(Utf8(TextOf(w->hwnd())), "Form1");
  EXPECT_EQ(Utf8(TextOf(w->Control("Command1"))), "Command1");
  w->Push(settings);
  ASSERT_TRUE(w->ended());
  const PushReport& report = w->report();
  ASSERT_EQ(report.rows.size(), 3u);
  EXPECT_EQ(listed_when_asked, (std::vector<LRESULT>{0, 1, 2}));  // each row listed before the next is sent
  std::vector<std::string> expected;
  for (const PushedRow& row : report.rows) expected.push_back(PushedRowText(row));
  EXPECT_EQ(ListedRows(list), expected);
  EXPECT_EQ(expected[1], "Row 3 \"Item 2\": FAILED: Could not find Unit 'Nos'!");
  EXPECT_EQ(Utf8(TextOf(w->Control("lblSummary"))), window::PushWindowSummary(settings, report));
  EXPECT_TRUE(boxes.shown.empty());  // a refused row ends nothing
  SendMessageW(w->hwnd(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(w->closed());
  EXPECT_TRUE(boxes.asked.empty());
}

TEST(Win32PushWindow, ATallyThatCannotBeReachedIsSaidInABoxTheLibrarysWordsUnderItsDetails) {
  TempDir dir;
  RecordingBoxes boxes;
  // A port on loopback that nothing listens on.
  int port = 0;
  {
    // Takes a port the system had free and gives it up at the end of the block, which leaves a
    // number whose connections are refused.
    LoopbackTally gone([](const std::string&) { return std::string(); });
    port = std::stoi(gone.url().substr(gone.url().rfind(':') + 1));
  }
  PushSettings settings;
  settings.workbook = Workbook(dir, 2);
  settings.url = "http://127.0.0.1:" + std::to_string(port);
  const auto w = PushWindow::Load(boxes);
  w->Show();
  w->Push(settings);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, window::PushStoppedText(settings, w->report()));
  EXPECT_TRUE(boxes.shown[0].text.starts_with("The Tally server at " + settings.url + " cannot be reached."))
      << boxes.shown[0].text;
  EXPECT_EQ(boxes.shown[0].title, "Form1");
  EXPECT_EQ(boxes.shown[0].icon, MessageIcon::kCritical);
  EXPECT_TRUE(boxes.shown[0].details.starts_with("The HTTP library said: ")) << boxes.shown[0].details;
  EXPECT_EQ(Utf8(TextOf(w->Control("lblSummary"))), window::PushWindowSummary(settings, w->report()));
}

TEST(Win32PushWindow, ACloseWhileRowsAreSentAsksAndAYesClosesTheWindowOnceTheCurrentRowIsAnswered) {
  TempDir dir;
  RecordingBoxes boxes;
  boxes.answer = true;
  const auto w = PushWindow::Load(boxes);
  std::atomic<int> requests{0};
  LoopbackTally tally([&](const std::string&) {
    // The first row's answer waits for the close.
    if (requests++ == 0) PostMessageW(w->hwnd(), WM_CLOSE, 0, 0);
    // Gives the window time to take the close before the first row is answered, and keeps ten rows
    // from being done too soon.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return TallyAnswer(1, 0);
  });
  PushSettings settings;
  settings.workbook = Workbook(dir, 10);
  settings.url = tally.url();
  w->Show();
  w->Start(settings);
  MSG msg;
  // closed() is asked before GetMessageW, which could wait for ever once the window is gone; "> 0"
  // also ends the loop on WM_QUIT (0) and on an error (-1).
  while (!w->closed() && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  ASSERT_EQ(boxes.asked.size(), 1u);
  EXPECT_EQ(boxes.asked[0].text, window::PushStopQuestion().text);
  EXPECT_EQ(boxes.asked[0].title, "Form1");
  EXPECT_TRUE(w->report().stopped_on_request);
  EXPECT_LT(w->report().rows.size(), 10u);
  EXPECT_GE(w->report().rows.size(), 1u);  // the row being sent was answered
  EXPECT_TRUE(boxes.shown.empty());         // closing says nothing more
}

}  // namespace
}  // namespace tally::win32
