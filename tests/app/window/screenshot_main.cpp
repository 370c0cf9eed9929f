// Takes the picture of the export window that the README shows:
//   window_screenshot OUT.png CONNECT_TEXT [BOX.png]
// With BOX.png it then clicks "Process DayBook" and takes the picture of the
// box that ends the run, to look at (the README shows only the window).
// Under X (scripts/window-screenshot.sh runs it on Xvfb with a window
// manager) the picture holds the window's frame and caption bar; on the
// offscreen platform it holds the client area only.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QElapsedTimer>
#include <QScreen>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <iostream>

#include "app/window/export_window.h"
#include "app/window/window_look.h"

int main(int argc, char** argv) {
  using namespace tally;
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: window_screenshot OUT.png CONNECT_TEXT [BOX.png]\n";
    return 2;
  }
  QApplication app(argc, argv);
  QApplication::setFont(window::WindowFont());
  Settings settings;
  settings.connect_text = argv[2];
  // A fixed day, so that a new picture differs from the old one only where the window does.
  using namespace std::chrono;
  const FixedClock clock(local_days{2026y / April / 30} + 10h);
  // A box would wait for a click that never comes: what it says goes to the terminal.
  struct : window::MessageBoxes {
    void Show(QWidget* parent, const window::Message& m) override {
      if (real) return window::ModalMessageBoxes::Instance().Show(parent, m);
      std::cerr << m.text.toStdString() << "\n";
    }
    bool Ask(QWidget*, const window::Message&) override { return false; }
    bool real = false;  // the box that ends the run is shown, for its picture
  } boxes;
  auto w = window::frmTallyImport::Load(settings, boxes, clock);
  if (w == nullptr) return 1;
  w->show();
  if (!QTest::qWaitForWindowExposed(w.get())) return 1;
  // Let the window manager draw the frame.
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 700) QApplication::processEvents(QEventLoop::AllEvents, 50);

  QPixmap picture;
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    const QRect frame = w->frameGeometry();
    picture = w->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  } else {
    picture = w->grab();
  }
  if (!picture.save(QString::fromLocal8Bit(argv[1]))) {
    std::cerr << "cannot write " << argv[1] << "\n";
    return 1;
  }
  if (argc == 4) {
    // The real box, taken once it is drawn, then closed.
    QTimer::singleShot(1000, [&] {
      if (QWidget* box = QApplication::activeModalWidget()) {
        // A box with details is taken with them shown, made larger as a
        // reader would.
        if (auto* m = qobject_cast<QMessageBox*>(box); m != nullptr && !m->detailedText().isEmpty()) {
          for (QAbstractButton* b : m->buttons())
            if (m->buttonRole(b) == QMessageBox::ActionRole) b->click();
          QTest::qWait(300);
          m->resize(m->width() + 120, m->height() + 120);
          QTest::qWait(500);
        }
        const QRect frame = box->frameGeometry();
        const QPixmap p = QGuiApplication::platformName() == QLatin1String("xcb")
                              ? box->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                              : box->grab();
        p.save(QString::fromLocal8Bit(argv[3]));
        box->close();
      }
    });
    w->mskFrom->setText(QStringLiteral("01/04/2026"));
    boxes.real = true;
    w->Command2->click();
  }
  std::cout << "window " << w->width() << "x" << w->height() << ", picture " << picture.width()
            << "x" << picture.height() << ", font " << QFontInfo(w->font()).family().toStdString()
            << " " << QFontInfo(w->font()).pixelSize() << " px\n";
  return 0;
}
