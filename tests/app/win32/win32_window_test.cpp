// The Win32 export window, driven through its controls as a person drives
// it (BM_CLICK, WM_SETTEXT, WM_CHAR, WM_PASTE, WM_CLOSE), under Wine on a
// virtual display: the same captions, texts and behaviour as the Qt window
// (tests/app/window), its box texts those of the shared core.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "app/win32/export_window.h"
#include "app/win32/look.h"
#include "app/win32/window_command.h"
#include "app/window_core/export_window_texts.h"
#include "app/window_core/run_end_text.h"
#include "platform/paths.h"
#include "support/fixtures.h"
#include "recording_boxes.h"

namespace tally::win32 {
namespace {

using tally::test::ReadFile;
using tally::test::SqliteFixture;
using tally::test::TempDir;
using window::BoxText;
using window::MessageIcon;

std::string Fixture() { return ReadFile(tally::test::TestData("app/window/fixture.sql")); }

// 30 April 2026, 10:00.
LocalDateTime TestMorning() {
  using namespace std::chrono;
  return local_days{2026y / April / 30} + 10h;
}

// The export window, loaded and shown on a fixture database, writing into a
// folder of its own.
struct LoadedWindow {
  explicit LoadedWindow(const SqliteFixture& db, Settings settings = {}) {
    settings.connect_text = db.connect_text();
    settings.out_dir = out.path();
    w = ExportWindow::Load(settings, boxes, clock);
    if (w == nullptr) throw std::runtime_error("the window did not load");
    w->Show();
  }
  HWND operator[](const char* name) const { return w->Control(name); }
  ExportWindow* operator->() const { return w.get(); }

  TempDir out;
  RecordingBoxes boxes;
  FixedClock clock{TestMorning()};
  std::unique_ptr<ExportWindow> w;
};

std::string Text(HWND control) { return Utf8(TextOf(control)); }

void SetText(HWND control, const char* text) {
  SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Wide(text).c_str()));
}

void Click(HWND button) { SendMessageW(button, BM_CLICK, 0, 0); }

// Empties a date box and types the keys into it, one WM_CHAR each.
void TypeInto(HWND box, const char* keys) {
  SetText(box, "");
  for (const wchar_t c : Wide(keys)) SendMessageW(box, WM_CHAR, c, 1);
}

// Handles what is waiting in the thread's queue.
void HandleMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// The real box once it is open (shown, its controls made), from another
// thread (up to five seconds).
HWND WaitForBox() {
  for (int i = 0; i < 500; ++i) {
    if (HWND box = FindWindowW(ModalMessageBoxes::kBoxClass, nullptr); box != nullptr && IsWindowVisible(box))
      return box;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return nullptr;
}

const char* const kCaption = "DORV Tally Import Utility (support@dorv.example)";

TEST(Win32ExportWindow, OpensAsTheQtWindowWithTodayInBothBoxesEveryKindTickedAndReady) {
  SqliteFixture db({});
  LoadedWindow w(db);
  EXPECT_EQ(Text(w->hwnd()), kCaption);
  EXPECT_EQ(Text(w["mskFrom"]), "30/04/26");
  EXPECT_EQ(Text(w["mskTo"]), "30/04/26");
  EXPECT_EQ(Text(w["lblMsg"]), "Ready.");
  // A fixed tool window with a close button and neither minimise nor maximise.
  const auto style = GetWindowLongPtrW(w->hwnd(), GWL_STYLE);
  EXPECT_TRUE(GetWindowLongPtrW(w->hwnd(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
  // The controls of the shared table at their places: pixels at 96 dpi
  // (twips / 15), the same as the Qt window's.
  ASSERT_EQ(Twips().dpi(), 96);
  const struct {
    const char* name;
    const char* caption;
    RECT place;
  } controls[] = {
      {"Command1", "Process Masters", {7, 10, 7 + 109, 10 + 28}},
      {"Command2", "Process DayBook", {7, 45, 7 + 109, 45 + 28}},
      {"Label3", "Date &From", {136, 19, 0, 0}},
      {"mskFrom", "30/04/26", {196, 19, 196 + 85, 19 + 14}},
      {"Label4", "Date &To", {288, 19, 0, 0}},
      {"mskTo", "30/04/26", {350, 19, 350 + 85, 19 + 14}},
      {"chkSales", "Sales", {126, 52, 126 + 149, 52 + 14}},
      {"chkPurchase", "Purchase", {184, 52, 184 + 185, 52 + 14}},
      {"chkReceipt", "Receipts", {259, 52, 259 + 185, 52 + 14}},
      {"chkPayment", "Payment", {329, 52, 329 + 185, 52 + 14}},
      {"chkJournal", "Journal", {397, 52, 397 + 185, 52 + 14}},
      {"lblMsg", "Ready.", {14, 80, 0, 0}},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(c.name);
    HWND control = w[c.name];
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(Text(control), c.caption);
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, w->hwnd(), reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, c.place.left);
    EXPECT_EQ(r.top, c.place.top);
    if (c.place.right > 0) {
      EXPECT_EQ(r.right, c.place.right);
      EXPECT_EQ(r.bottom, c.place.bottom);
    }
    if (std::string(c.name).starts_with("chk")) {
      EXPECT_EQ(SendMessageW(control, BM_GETCHECK, 0, 0), BST_CHECKED);
    }
  }
  // Centred on the work area.
  RECT area{}, frame{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  GetWindowRect(w->hwnd(), &frame);
  EXPECT_LE(std::abs((frame.left + frame.right) - (area.left + area.right)), 2);
  EXPECT_LE(std::abs((frame.top + frame.bottom) - (area.top + area.bottom)), 2);
}

TEST(Win32ExportWindow, ALongAddressWidensTheWindowSoThatItsCaptionIsNotCut) {
  SqliteFixture db({});
  Settings s;
  s.support_email = "accounts-helpdesk@a-rather-long-company-name.example.co.in";
  LoadedWindow w(db, s);
  RECT frame{};
  GetWindowRect(w->hwnd(), &frame);
  EXPECT_GE(frame.right - frame.left, CaptionWidth(TextOf(w->hwnd()), true));
  EXPECT_GT(frame.right - frame.left, 483);
}

TEST(Win32ExportWindow, DateBoxesTakeWhatTheSharedRuleTakesAndRefuseTheRestVisibly) {
  SqliteFixture db({});
  LoadedWindow w(db);
  const struct {
    const char* keys;
    const char* text;
    int refusals;
  } cases[] = {
      {"01/04/2026", "01/04/2026", 0}, {"01042026", "01/04/2026", 0}, {"1/4/26", "01/04/26", 0},
      {"01/04/20266", "01/04/2026", 1}, {"1a", "1", 1},               {"12//", "12/", 1},
      {"1.4.", "14", 2},                {"2026-4-01", "01/04/2026", 0}, {"202-6", "20/26", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    const int before = w->refusals();
    TypeInto(w["mskFrom"], c.keys);
    EXPECT_EQ(w->FromDateText(), c.text);
    EXPECT_EQ(w->refusals() - before, c.refusals);
  }
  // The hint stands above the box and says what to type.
  TypeInto(w["mskFrom"], "x");
  EXPECT_TRUE(IsWindowVisible(w->hint()));
  EXPECT_EQ(Text(w->hint()), "Type the date as dd/mm/yy or dd/mm/yyyy, e.g. 01/04/26.");
  RECT hint{}, box{};
  GetWindowRect(w->hint(), &hint);
  GetWindowRect(w["mskFrom"], &box);
  EXPECT_LE(hint.bottom, box.top);
  // Pasted, an ISO date is typed the same, its blanks left out.
  ASSERT_TRUE(OpenClipboard(w->hwnd()));
  EmptyClipboard();
  const std::wstring pasted = L" 2026-04-01\r\n";
  HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, (pasted.size() + 1) * sizeof(wchar_t));
  std::memcpy(GlobalLock(data), pasted.c_str(), (pasted.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(data);
  SetClipboardData(CF_UNICODETEXT, data);
  CloseClipboard();
  SetText(w["mskTo"], "");
  SendMessageW(w["mskTo"], WM_PASTE, 0, 0);
  EXPECT_EQ(w->ToDateText(), "01/04/2026");
  // A digit typed over a full box takes the place of the one after the cursor.
  SetText(w["mskTo"], "30/04/26");
  SendMessageW(w["mskTo"], EM_SETSEL, 0, 0);
  SendMessageW(w["mskTo"], WM_CHAR, L'1', 1);
  EXPECT_EQ(w->ToDateText(), "10/04/26");
  // What is set from outside is kept as it stands, for the checks to judge.
  SetText(w["mskTo"], "12/ 5/20");
  EXPECT_EQ(w->ToDateText(), "12/ 5/20");
}

TEST(Win32ExportWindow, ADayBookRunRefusedByItsDatesSaysTheSharedWarningAndTouchesNoFile) {
  SqliteFixture db({Fixture()});
  LoadedWindow w(db);
  SetText(w["mskFrom"], "31/02/26");
  Click(w["Command2"]);
  ASSERT_EQ(w.boxes.shown.size(), 1u);
  const auto expected = CheckDayBookDates(w->session()->dates(), "31/02/26", "30/04/26");
  ASSERT_TRUE(expected);
  EXPECT_EQ(w.boxes.shown[0].text, expected->Message());
  EXPECT_EQ(w.boxes.shown[0].title, expected->title);
  EXPECT_EQ(w.boxes.shown[0].icon, MessageIcon::kWarning);
  EXPECT_EQ(GetFocus(), w["mskFrom"]);
  EXPECT_FALSE(std::filesystem::exists(w.out / "Transaction.xml"));
  EXPECT_EQ(Text(w["lblMsg"]), "Ready.");
}

TEST(Win32ExportWindow, ProcessMastersAndProcessDayBookWriteTheirFilesAndSayDone) {
  SqliteFixture db({Fixture()});
  LoadedWindow w(db);
  Click(w["Command1"]);
  ASSERT_EQ(w.boxes.shown.size(), 1u);
  EXPECT_EQ(w.boxes.shown[0].text, "Done\n\n" + platform::Utf8Name(window::FullPath(w.out / "Master.xml")) +
                                       "\naccount groups: 2\nledgers: 5\nunits: 1\nstock groups: 1\nstock items: 2"
                                       "\n\nCheck of Master.xml: no problems.");
  EXPECT_EQ(w.boxes.shown[0].title, kCaption);  // the window's caption
  EXPECT_EQ(w.boxes.shown[0].icon, MessageIcon::kInformation);
  EXPECT_EQ(Text(w["lblMsg"]), "Done: Master.xml, 11 masters.");
  EXPECT_TRUE(std::filesystem::exists(w.out / "Master.xml"));

  // The day-book run with a kind unticked.
  std::filesystem::remove(w.out / "Master.xml");
  TypeInto(w["mskFrom"], "100426");
  TypeInto(w["mskTo"], "110426");
  Click(w["chkPurchase"]);
  EXPECT_EQ(SendMessageW(w["chkPurchase"], BM_GETCHECK, 0, 0), BST_UNCHECKED);
  Click(w["Command2"]);
  ASSERT_EQ(w.boxes.shown.size(), 2u);
  EXPECT_EQ(w.boxes.shown[1].text, "Done\n\n" + platform::Utf8Name(window::FullPath(w.out / "Transaction.xml")) +
                                       "\nSales: 2\nReceipt: 1\nPayment: 0\nJournal: 1"
                                       "\nNot ticked, not written: Purchase"
                                       "\n\nCheck of Transaction.xml: no problems.");
  EXPECT_EQ(Text(w["lblMsg"]), "Done: Transaction.xml, 4 vouchers.");
  for (const char* c : {"Command1", "Command2", "mskFrom", "mskTo"}) EXPECT_TRUE(IsWindowEnabled(w[c])) << c;
}

TEST(Win32ExportWindow, AKindsBoxClickedDuringADayBookRunIsTakenIntoTheRunningRequest) {
  SqliteFixture db({Fixture()});
  LoadedWindow w(db);
  TypeInto(w["mskFrom"], "100426");
  TypeInto(w["mskTo"], "110426");
  // Handled while the run goes, before the journal's turn comes.
  PostMessageW(w["chkJournal"], BM_CLICK, 0, 0);
  Click(w["Command2"]);
  EXPECT_EQ(SendMessageW(w["chkJournal"], BM_GETCHECK, 0, 0), BST_UNCHECKED);
  ASSERT_EQ(w.boxes.shown.size(), 1u);
  EXPECT_EQ(w.boxes.shown[0].text, "Done\n\n" + platform::Utf8Name(window::FullPath(w.out / "Transaction.xml")) +
                                       "\nSales: 2\nPurchase: 0\nReceipt: 1\nPayment: 0"
                                       "\nNot ticked, not written: Journal"
                                       "\n\nCheck of Transaction.xml: no problems.");
  EXPECT_EQ(Text(w["lblMsg"]), "Done: Transaction.xml, 3 vouchers.");
}

TEST(Win32ExportWindow, ACloseDuringARunAsksAndANoLetsItGoOnAYesStopsItKeepingThePreviousFile) {
  SqliteFixture db({Fixture()});
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "Yes" : "No");
    LoadedWindow w(db);
    tally::test::WriteFile(w.out / "Master.xml", "the previous file");
    w.boxes.answer = stop;
    // Handled while the run goes: the run reads the window's messages
    // between its records.
    PostMessageW(w->hwnd(), WM_CLOSE, 0, 0);
    Click(w["Command1"]);
    HandleMessages();
    ASSERT_EQ(w.boxes.asked.size(), 1u);
    EXPECT_EQ(w.boxes.asked[0].text, "A run is in progress. Stop it?\nThe previous file is kept.");
    EXPECT_EQ(w.boxes.asked[0].title, "Run in Progress");
    if (stop) {
      EXPECT_TRUE(w->closed());
      EXPECT_TRUE(w.boxes.shown.empty());  // nothing more to say
      EXPECT_EQ(ReadFile(w.out / "Master.xml"), "the previous file");
      EXPECT_EQ(w->session(), nullptr);
    } else {
      EXPECT_FALSE(w->closed());
      ASSERT_EQ(w.boxes.shown.size(), 1u);
      EXPECT_TRUE(w.boxes.shown[0].text.starts_with("Done\n\n"));
      EXPECT_NE(ReadFile(w.out / "Master.xml"), "the previous file");
      // Once the run has ended, a close closes at once.
      SendMessageW(w->hwnd(), WM_CLOSE, 0, 0);
      EXPECT_TRUE(w->closed());
      EXPECT_EQ(w.boxes.asked.size(), 1u);
    }
  }
}

TEST(Win32ExportWindow, AConnectionThatCannotBeOpenedIsSaidAndNoWindowOpens) {
  Settings s;
  s.connect_text = "DSN=NoSuchDataSource;UID=tally;Pwd={s3cr;et}}pw}";
  RecordingBoxes boxes;
  EXPECT_EQ(window::OpenExportWindow(s, boxes), 1);
  EXPECT_EQ(FindWindowW(ExportWindow::kWindowClass, nullptr), nullptr);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_TRUE(boxes.shown[0].text.starts_with("The database cannot be opened.\n\nTried: ")) << boxes.shown[0].text;
  EXPECT_EQ(boxes.shown[0].text.find("s3cr"), std::string::npos);
  EXPECT_EQ(boxes.shown[0].title, kCaption);
  EXPECT_EQ(boxes.shown[0].icon, MessageIcon::kCritical);
}

// The real box, clicked from another thread as a person would click it.
TEST(Win32MessageBoxes, TheBoxTakesItsWindowsCaptionShowsItsDetailsOnAskingAndClosesOnOK) {
  SqliteFixture db({});
  LoadedWindow w(db);
  std::atomic<bool> pane_hidden_first{false}, pane_shown{false}, owner_disabled{false};
  std::string title, pane_text, button_text;
  std::thread person([&] {
    HWND box = WaitForBox();
    if (box == nullptr) return;
    title = Text(box);
    owner_disabled = !IsWindowEnabled(w->hwnd());
    HWND pane = GetDlgItem(box, ModalMessageBoxes::kDetailsPane);
    pane_hidden_first = !IsWindowVisible(pane);
    SendMessageW(GetDlgItem(box, ModalMessageBoxes::kDetailsButton), BM_CLICK, 0, 0);
    pane_shown = IsWindowVisible(pane) != FALSE;
    pane_text = Text(pane);
    button_text = Text(GetDlgItem(box, ModalMessageBoxes::kDetailsButton));
    SendMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  });
  ModalMessageBoxes::Instance().Show(w->hwnd(), {"Done, with 1 problem.", "", MessageIcon::kWarning, "- one\n- two"});
  person.join();
  EXPECT_EQ(title, kCaption);
  EXPECT_TRUE(owner_disabled);
  EXPECT_TRUE(pane_hidden_first);
  EXPECT_TRUE(pane_shown);
  EXPECT_EQ(pane_text, "- one\r\n- two");
  EXPECT_EQ(button_text, "Hide Details...");
  EXPECT_TRUE(IsWindowEnabled(w->hwnd()));
  EXPECT_EQ(FindWindowW(ModalMessageBoxes::kBoxClass, nullptr), nullptr);

  // A question: No is the default, and Esc answers it.
  std::thread esc([] {
    HWND box = WaitForBox();
    if (box != nullptr) SendMessageW(box, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_FALSE(ModalMessageBoxes::Instance().Ask(w->hwnd(), window::StopRunQuestion()));
  esc.join();
  std::thread yes([] {
    HWND box = WaitForBox();
    if (box != nullptr) SendMessageW(GetDlgItem(box, IDYES), BM_CLICK, 0, 0);
  });
  EXPECT_TRUE(ModalMessageBoxes::Instance().Ask(w->hwnd(), window::StopRunQuestion()));
  yes.join();
}

}  // namespace
}  // namespace tally::win32
