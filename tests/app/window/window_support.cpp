#include "window_support.h"

#include <gtest/gtest.h>

#include <QLineEdit>

namespace tally::window::test {

LocalDateTime TestMorning() {
  using namespace std::chrono;
  return local_days{2026y / April / 30} + 10h;
}

LoadedWindow::LoadedWindow(const tally::test::SqliteFixture& db, Settings settings) {
  settings.connect_text = db.connect_text();
  if (settings.out_dir == ".") settings.out_dir = out.path();  // a folder of its own unless one is given
  w = frmTallyImport::Load(settings, boxes, clock);
  if (w == nullptr) throw std::runtime_error("the window did not load");
  w->show();
  if (!QTest::qWaitForWindowExposed(w.get())) throw std::runtime_error("the window was not shown");
}

void TypeInto(QWidget* box, const QString& keys) {
  box->setFocus();
  QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(box, Qt::Key_Delete);
  QTest::keyClick(box, Qt::Key_Home);
  QTest::keyClicks(box, keys);
}

}  // namespace tally::window::test
