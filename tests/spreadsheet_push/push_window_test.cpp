// The spreadsheet push window on the offscreen platform: its load runs the
// push, then it shows the summary and the refused rows; a failure that ends
// the push comes in a message box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QElapsedTimer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <thread>

#include "app/window/push_window.h"
#include "app/window/window_look.h"
#include "spreadsheet_push/push_fixtures.h"
#include "support/fixtures.h"

namespace tally::window {
namespace {

using tally::test::FakeTally;
using tally::test::Py;
using tally::test::TempDir;

class RecordingBoxes final : public MessageBoxes {
 public:
  void Show(QWidget*, const Message& message) override { shown.push_back(message); }
  bool Ask(QWidget*, const Message& question) override {
    asked.push_back(question);
    return answer;
  }
  std::vector<Message> shown;
  std::vector<Message> asked;
  bool answer = false;
};

class PushWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "push_window_test";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) app_ = new QApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
  }

  void SetUp() override {
    std::vector<std::vector<std::string>> rows;
    for (int r = 1; r <= 50; ++r)
      rows.push_back({Py("Item " + std::to_string(r)), Py("Group"), Py("Nos")});
    tally::test::WriteWorkbook(dir / "import_ITEM.xls", rows);
  }

  TempDir dir;
  RecordingBoxes boxes;
  static QApplication* app_;
};

QApplication* PushWindow::app_ = nullptr;

TEST_F(PushWindow, ShowsItselfThenListsEachRowAsItIsAnsweredAndTheCountsLast) {
  // Row 4 empty, row 5 without a name, data in row 52.
  std::vector<std::vector<std::string>> rows;
  for (int r = 1; r <= 50; ++r) rows.push_back({Py("Item " + std::to_string(r)), Py("Group"), Py("Nos")});
  rows[3] = {};
  rows[4] = {"", Py("Group"), Py("Nos")};
  rows.push_back({});
  rows.push_back({Py("Item 52")});
  tally::test::WriteWorkbook(dir / "import_ITEM.xls", rows);
  FakeTally tally([](const std::string& body, httplib::Response& reply) {
    reply.set_content(body.find("<NAME>Item 3</NAME>") != std::string::npos
                          ? tally::test::TallyRefused("Could not find Unit &apos;Nos&apos;!")
                          : tally::test::TallyCreated(),
                      "text/xml");
  });
  const auto w = Form1::Load(boxes);
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  EXPECT_EQ(w->windowTitle(), "Form1");
  EXPECT_EQ(w->Command1->text(), "Command1");
  EXPECT_TRUE(tally.bodies().empty());  // shown before anything is sent
  // Each row is listed as soon as it is answered: when a line is added, the
  // server has had the requests up to that row and no more.
  std::vector<std::size_t> sent_when_listed;
  const auto watch = QObject::connect(w->lstRows->model(), &QAbstractItemModel::rowsInserted,
                                      [&] { sent_when_listed.push_back(tally.bodies().size()); });
  w->Push({dir / "import_ITEM.xls", tally.url()});
  QObject::disconnect(watch);
  EXPECT_EQ(tally.bodies().size(), 47u);
  ASSERT_EQ(w->lstRows->count(), 48);
  ASSERT_EQ(sent_when_listed.size(), 48u);
  EXPECT_EQ(sent_when_listed[0], 1u);   // row 2
  EXPECT_EQ(sent_when_listed[2], 2u);   // row 5, not sent, after rows 2 and 3
  EXPECT_EQ(sent_when_listed[3], 3u);   // row 6
  EXPECT_EQ(w->lstRows->item(0)->text(), "Row 2 \"Item 2\": created 1");
  EXPECT_EQ(w->lstRows->item(1)->text(), "Row 3 \"Item 3\": FAILED: Could not find Unit 'Nos'!");
  EXPECT_TRUE(w->lstRows->item(2)->text().startsWith("Row 5: no name; not sent: ")) << w->lstRows->item(2)->text().toStdString();
  EXPECT_EQ(w->lstRows->item(47)->text(), "Row 50 \"Item 50\": created 1");
  EXPECT_EQ(w->lblSummary->text().toStdString(),
            "48 rows sent to " + tally.url() +
                ": 46 accepted, 2 failed. 1 empty row skipped. Row 52 holds data but was not sent: only rows 2 "
                "to 50 are pushed. Rows 3 and 5 failed.");
  EXPECT_TRUE(boxes.shown.empty());
  // Command1 has no action: nothing is sent again, nothing is shown.
  QTest::mouseClick(w->Command1, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(tally.bodies().size(), 47u);
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(PushWindow, AFailureThatEndsThePushIsSaidInPlainWords) {
  tally::test::ClosedPort nobody;
  // A server that takes the row and answers at more length than is read is
  // reached.
  tally::test::FakeTally huge([](const std::string&, httplib::Response& reply) {
    tally::test::AnswerHuge(reply, std::size_t{5} << 20, false);
  });
  const QString port = QString::fromStdString(nobody.url()).section(QLatin1Char(':'), -1);
  const std::string not_sent = "The push stopped before any row was sent.";
  const struct {
    PushSettings settings;
    std::string says, summary, details;
  } cases[] = {
      {{dir / "import_ITEM.xls", nobody.url()},
       "The Tally server at " + nobody.url() + " cannot be reached. Is Tally running with its HTTP port " +
           port.toStdString() + " on?\n\n",
       not_sent, "The HTTP library said: Couldn't connect to server ("},
      {{dir / "missing.xls", nobody.url()},
       "Cannot read the workbook " + (dir / "missing.xls").string() + ": No such file or directory\n\n", not_sent,
       ""},
      {{dir / "import_ITEM.xls", huge.url()}, "The Tally server at " + huge.url() + " answered row 2.\n\n",
       "The push stopped at row 2: it was sent but no answer was read, so Tally may have taken it; look in Tally "
       "before pushing it again. No row was sent before it.",
       "The HTTP library said: Tally's reply is too large (more than 4 MB); it was not read"},
  };
  for (const auto& c : cases) {
    boxes.shown.clear();
    const auto w = Form1::Load(boxes);
    w->show();
    w->Push(c.settings);
    ASSERT_EQ(boxes.shown.size(), 1u) << c.says;
    const Message& m = boxes.shown.front();
    // Plain words first and the summary; the library's words only under the details.
    EXPECT_EQ(m.text.toStdString(), c.says + c.summary);
    EXPECT_EQ(m.details.toStdString().substr(0, c.details.size()), c.details);
    EXPECT_EQ(m.title, "Form1");
    EXPECT_EQ(m.icon, MessageIcon::kCritical);
    EXPECT_EQ(w->lblSummary->text().toStdString(), c.summary);
    EXPECT_EQ(w->lstRows->count(), 0);
  }
}

// While Tally takes its time with a row the window is painted and answers:
// the rows are sent off its thread. Closing it asks whether to stop; a No
// goes on, a Yes stops after the current row and closes the window then.
TEST_F(PushWindow, StaysAnsweringWhileTallyIsSlowAndClosingStopsAfterTheCurrentRow) {
  FakeTally slow([](const std::string&, httplib::Response& reply) {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    reply.set_content(tally::test::TallyCreated(), "text/xml");
  });
  const auto w = Form1::Load(boxes);
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  QElapsedTimer started;
  started.start();
  w->Start({dir / "import_ITEM.xls", slow.url()});
  EXPECT_LT(started.elapsed(), 100);  // back at once, the rows still being sent
  EXPECT_TRUE(w->pushing());
  // A timer of the window's thread fires on time while a row is waited for.
  QElapsedTimer ticking;
  ticking.start();
  QTest::qWait(50);
  EXPECT_LT(ticking.elapsed(), 140);
  EXPECT_TRUE(QTest::qWaitFor([&] { return w->lstRows->count() >= 1; }, 5000));
  w->close();  // No: the push goes on
  ASSERT_EQ(boxes.asked.size(), 1u);
  EXPECT_EQ(boxes.asked[0].text.toStdString(),
            "Rows are being sent to Tally. Stop after the current row?\nThe rows sent so far stay in Tally; the "
            "window closes once the current row is answered.");
  EXPECT_EQ(boxes.asked[0].title, "Form1");
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(w->pushing());
  boxes.answer = true;
  w->close();
  const std::size_t sent_when_asked = slow.bodies().size();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, 5000));
  EXPECT_FALSE(w->pushing());
  EXPECT_TRUE(w->report().stopped_on_request);
  EXPECT_LE(slow.bodies().size(), sent_when_asked + 1);  // the current row, no more
  EXPECT_LT(slow.bodies().size(), 49u);
  EXPECT_EQ(static_cast<std::size_t>(w->lstRows->count()), slow.bodies().size());
  EXPECT_TRUE(boxes.shown.empty());  // stopped as asked: nothing to tell
}

TEST_F(PushWindow, OpensCentredOnTheScreen) {
  const auto w = Form1::Load(boxes);
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  const QRect area = w->screen()->availableGeometry();
  EXPECT_LE((w->frameGeometry().center() - area.center()).manhattanLength(), 20);
  EXPECT_TRUE(area.contains(w->frameGeometry()));
}

// Under a window manager (the test PushWindowUnderAWindowManager runs these
// on Xvfb with icewm): the window, framed, is centred on the screen, and the
// real box that says why the push stopped is centred on it, its frame and
// title bar wholly on the screen and wide enough for its caption.
using PushWindowUnderAWindowManager = PushWindow;

TEST_F(PushWindowUnderAWindowManager, TheWindowAndItsBoxAreCentredAndWhollyVisible) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs X and a window manager";
  const auto w = Form1::Load(ModalMessageBoxes::Instance());
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  // The frame drawn. A window manager that has only just started may leave
  // a window mapped before it was ready unframed: it frames it once the
  // window is mapped again.
  const auto framed = [&] { return w->geometry().top() > w->frameGeometry().top(); };
  for (int tries = 0; tries < 3 && !QTest::qWaitFor(framed, 5000); ++tries) {
    w->hide();
    QTest::qWait(300);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  }
  QTest::qWait(500);
  const QRect area = w->screen()->availableGeometry();
  const QRect frame = w->frameGeometry();
  EXPECT_GT(w->geometry().top(), frame.top()) << "no title bar: is a window manager running?";
  EXPECT_TRUE(area.contains(frame));
  EXPECT_LE((frame.center() - area.center()).manhattanLength(), 20)
      << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height() << " inner "
      << w->geometry().x() << "," << w->geometry().y() << " area " << area.width() << "x" << area.height();
  QRect box_frame, box_inner;
  int box_width = 0, caption_needs = 0;
  QTimer::singleShot(1000, [&] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      box_frame = box->frameGeometry();
      box_inner = box->geometry();
      box_width = box->width();
      caption_needs = CaptionWidth(box->windowTitle());
      box->close();
    }
  });
  w->Push({dir / "missing.xls", "http://127.0.0.1:9"});
  ASSERT_FALSE(box_frame.isEmpty());
  EXPECT_GT(box_inner.top(), box_frame.top());  // framed, with its title bar
  EXPECT_TRUE(area.contains(box_frame));
  EXPECT_LE((box_frame.center() - frame.center()).manhattanLength(), 20)
      << "box " << box_frame.x() << "," << box_frame.y() << " " << box_frame.width() << "x" << box_frame.height();
  EXPECT_GE(box_width, caption_needs);
}

}  // namespace
}  // namespace tally::window
