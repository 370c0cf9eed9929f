#pragma once

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <ostream>
#include <memory>
#include <vector>

#include "app/window/export_window.h"
#include "support/fixtures.h"

// QString in test messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace tally::window::test {

// Keeps every box the window would have shown; on_show runs while the box
// would be open. A question is kept too, and answered with `answer`.
class RecordingBoxes final : public MessageBoxes {
 public:
  void Show(QWidget*, const Message& message) override {
    shown.push_back(message);
    if (on_show) on_show(message);
  }
  bool Ask(QWidget*, const Message& question) override {
    asked.push_back(question);
    return answer;
  }
  std::vector<Message> shown;
  std::vector<Message> asked;
  bool answer = false;
  std::function<void(const Message&)> on_show;
};

// 30 April 2026, 10:00.
LocalDateTime TestMorning();

// The export window, loaded and shown on a fixture database, writing into a
// folder of its own.
class LoadedWindow {
 public:
  explicit LoadedWindow(const tally::test::SqliteFixture& db, Settings settings = {});
  frmTallyImport& operator*() const { return *w; }
  frmTallyImport* operator->() const { return w.get(); }

  tally::test::TempDir out;
  RecordingBoxes boxes;
  FixedClock clock{TestMorning()};
  std::unique_ptr<frmTallyImport> w;
};

// Runs f once, the next time the event loop (or a run's event processing)
// gets to it.
inline void WhenEventsAreProcessed(std::function<void()> f) { QTimer::singleShot(0, qApp, std::move(f)); }

// Replaces a date box's text the way a user does: select all, delete, type.
void TypeInto(QWidget* box, const QString& keys);

}  // namespace tally::window::test
