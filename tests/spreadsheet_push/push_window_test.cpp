// The spreadsheet push window on the offscreen platform: its load runs the
// push, then it shows the summary and the refused rows; a failure that ends
// the push comes in a message box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "app/window/push_window.h"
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
  bool Ask(QWidget*, const Message&) override { return false; }
  std::vector<Message> shown;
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

TEST_F(PushWindow, LoadRunsThePushThenShowsTheSummaryAndTheRefusedRows) {
  FakeTally tally([](const std::string& body, httplib::Response& reply) {
    reply.set_content(body.find("<NAME>Item 3</NAME>") != std::string::npos
                          ? tally::test::TallyRefused("Could not find Unit &apos;Nos&apos;!")
                          : tally::test::TallyCreated(),
                      "text/xml");
  });
  const auto w = Form1::Load({dir / "import_ITEM.xls", tally.url()}, boxes);
  EXPECT_EQ(tally.bodies().size(), 49u);  // before the window first shows
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  EXPECT_EQ(w->windowTitle(), "Form1");
  EXPECT_EQ(w->Command1->text(), "Command1");
  EXPECT_EQ(w->lblSummary->text().toStdString(),
            "49 rows sent to " + tally.url() + ": 48 accepted, 1 failed.");
  ASSERT_EQ(w->lstFailed->count(), 1);
  EXPECT_EQ(w->lstFailed->item(0)->text(), "Row 3 \"Item 3\": Could not find Unit 'Nos'!");
  EXPECT_TRUE(boxes.shown.empty());
  // Command1 has no action: nothing is sent again, nothing is shown.
  QTest::mouseClick(w->Command1, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(tally.bodies().size(), 49u);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(w->lstFailed->count(), 1);
}

TEST_F(PushWindow, AFailureThatEndsThePushComesInAMessageBox) {
  tally::test::ClosedPort nobody;
  const struct {
    PushSettings settings;
    std::string says;
  } cases[] = {
      {{dir / "import_ITEM.xls", nobody.url()},
       "Cannot send row 2 to the Tally server at " + nobody.url() + ": "},
      {{dir / "missing.xls", nobody.url()},
       "Cannot read the workbook " + (dir / "missing.xls").string() + ": No such file or directory"},
  };
  for (const auto& c : cases) {
    boxes.shown.clear();
    const auto w = Form1::Load(c.settings, boxes);
    ASSERT_EQ(boxes.shown.size(), 1u) << c.says;
    const Message& m = boxes.shown.front();
    EXPECT_EQ(m.text.toStdString().rfind(c.says, 0), 0u) << m.text.toStdString();
    EXPECT_TRUE(m.text.endsWith("The push stopped before any row was sent.")) << m.text.toStdString();
    EXPECT_EQ(m.title, "Form1");
    EXPECT_EQ(m.icon, MessageIcon::kCritical);
    EXPECT_EQ(w->lblSummary->text(), "The push stopped before any row was sent.");
    EXPECT_EQ(w->lstFailed->count(), 0);
  }
}

}  // namespace
}  // namespace tally::window
