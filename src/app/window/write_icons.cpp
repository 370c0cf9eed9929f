// Writes the product icon as the PNG files of the hicolor icon theme, for
// the desktop entry: OUT/SIZExSIZE/apps/tallyimport.png.
#include <QGuiApplication>
#include <QDir>
#include <cstdio>

#include "app/window/window_look.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
    return 2;
  }
  // Drawn without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qt_argc = 1;
  QGuiApplication app(qt_argc, argv);
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    const QString folder = QStringLiteral("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[1])).arg(size);
    const QString file = folder + QStringLiteral("/tallyimport.png");
    if (!QDir().mkpath(folder) || !tally::window::ProductIconPixmap(size).save(file, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", file.toLocal8Bit().constData());
      return 1;
    }
  }
  return 0;
}
