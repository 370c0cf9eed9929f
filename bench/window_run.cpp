// One day-book run in the export window, as a person starts it: the window
// loads on the database, the two date boxes get the range, "Process DayBook"
// is clicked, and the program ends when the run's final box would open.
// bench/run.sh times it beside the command line's run of the same range.
//
//   window_run --connect TEXT --from DD/MM/YY --to DD/MM/YY --out DIR
//
// Runs on any Qt platform; the bench uses the offscreen one.

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>
#include <iostream>
#include <string>

#include "app/window/export_window.h"
#include "app/window/window_look.h"

int main(int argc, char** argv) {
  using namespace tally;
  Settings settings;
  std::string from, to;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i], value = argv[i + 1];
    if (arg == "--connect")
      settings.connect_text = value;
    else if (arg == "--from")
      from = value;
    else if (arg == "--to")
      to = value;
    else if (arg == "--out")
      settings.out_dir = value;
  }
  if (argc % 2 == 0 || settings.connect_text.empty() || from.empty() || to.empty()) {
    std::cerr << "usage: window_run --connect TEXT --from DD/MM/YY --to DD/MM/YY --out DIR\n";
    return 2;
  }
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  QApplication::setFont(window::WindowFont());
  // The boxes would wait for a click: what they say goes to the terminal.
  struct Boxes : window::MessageBoxes {
    void Show(QWidget*, const window::Message& m) override {
      std::cout << m.text.toStdString() << "\n";
      done = m.text.startsWith(QStringLiteral("Done"));
    }
    bool Ask(QWidget*, const window::Message&) override { return false; }
    bool done = false;
  } boxes;
  auto w = window::frmTallyImport::Load(settings, boxes);
  if (w == nullptr) return 1;
  w->show();
  w->mskFrom->setText(QString::fromStdString(from));
  w->mskTo->setText(QString::fromStdString(to));
  w->Command2->click();
  return boxes.done ? 0 : 1;
}
