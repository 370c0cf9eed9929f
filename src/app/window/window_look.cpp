#include "app/window/window_look.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace tally::window {

Twips Twips::For(const QWidget& widget) {
  const QScreen* screen = widget.screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return Twips(screen != nullptr ? screen->logicalDotsPerInchY() : 96.0);
}

int Twips::Px(int twips) const {
  return static_cast<int>(std::lround(twips * dpi_ / 1440.0));
}

QRect Twips::Rect(int left, int top, int width, int height) const {
  return QRect(Px(left), Px(top), Px(width), Px(height));
}

QSize Twips::Size(int width, int height) const {
  return QSize(Px(width), Px(height));
}

namespace {

// Wine's Tahoma has the metrics of the original. Only its regular face is
// taken: its bold face draws thin strokes on wide advances, while the bold
// that Qt makes from the regular face looks right.
void LoadTahomaIfMissing() {
  if (QFontDatabase::families().contains(QStringLiteral("Tahoma"))) return;
  const QString file = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
  if (QFile::exists(file)) QFontDatabase::addApplicationFont(file);
}

}  // namespace

QFont WindowFont() {
  static const bool loaded = (LoadTahomaIfMissing(), true);
  (void)loaded;
  QFont font(QStringLiteral("Tahoma"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(8.25);
  return font;
}

namespace {

// Whether a desktop whose theme tells Qt its fonts is running: Qt picks the
// theme by this variable.
bool DesktopReportsTitleFont() {
  const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP").toLower();
  for (const char* known : {"kde", "gnome", "unity", "xfce", "mate", "cinnamon", "lxqt", "deepin"})
    if (desktop.contains(known)) return true;
  return false;
}

}  // namespace

int CaptionWidth(const QString& caption) {
  QFont own = WindowFont();
  own.setBold(true);
  int text = QFontMetrics(own).horizontalAdvance(caption);
  if (DesktopReportsTitleFont()) {
    text = std::max(text, QFontMetrics(QFontDatabase::systemFont(QFontDatabase::TitleFont)).horizontalAdvance(caption));
  } else {
    QFont room(QStringLiteral("Sans Serif"));
    room.setStyleHint(QFont::SansSerif);
    room.setPointSizeF(12);
    room.setBold(true);
    text = std::max(text, QFontMetrics(room).horizontalAdvance(caption));
  }
  // The icon at the left and up to three buttons at the right, with their
  // margins.
  constexpr int kTitleBarFurniture = 110;
  return text + kTitleBarFurniture;
}

QMargins FrameRoom(const QWidget& window) {
  const QRect frame = window.frameGeometry();
  const QRect inner = window.geometry();
  const QMargins known(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                       frame.bottom() - inner.bottom());
  if (known.top() > 0) return known;
  return QMargins(6, 32, 6, 6);  // a title bar and borders
}

namespace {

QRect AvailableArea(const QWidget& window) {
  const QScreen* s = window.screen();
  if (s == nullptr) s = QGuiApplication::primaryScreen();
  return s != nullptr ? s->availableGeometry() : QRect();
}

// Places its window as CentreWhenShown says; it lives as the window's child.
class Centring final : public QObject {
 public:
  Centring(QWidget& window, const QWidget* over) : QObject(&window), window_(window), over_(over) {
    window.installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &window_) return false;
    switch (event->type()) {
      case QEvent::Show:
        shown_.start();
        Place();
        break;
      case QEvent::Move:
      case QEvent::Resize:
        if (shown_.isValid() && shown_.elapsed() < kSettling) Place();
        break;
      default:
        break;
    }
    return false;
  }

 private:
  // How long after it is shown a window is placed again as it settles.
  static constexpr qint64 kSettling = 600;

  void Place() {
    const QRect area = AvailableArea(window_);
    if (area.isEmpty()) return;
    const QRect target = over_ != nullptr && over_->isVisible() ? over_->frameGeometry() : area;
    QRect frame(QPoint(0, 0), window_.size().grownBy(FrameRoom(window_)));
    frame.moveCenter(target.center());
    QPoint at = frame.topLeft();
    at.setX(std::max(std::min(at.x(), area.right() + 1 - frame.width()), area.left()));
    at.setY(std::max(std::min(at.y(), area.bottom() + 1 - frame.height()), area.top()));
    // move() places the frame of a top-level window once it is framed; before,
    // the window itself, which the frame will then be drawn around.
    const QMargins room = FrameRoom(window_);
    const bool framed = window_.frameGeometry() != window_.geometry();
    const QPoint to = framed ? at : at + QPoint(room.left(), room.top());
    if ((to - window_.pos()).manhattanLength() > 1) window_.move(to);
  }

  QWidget& window_;
  QPointer<const QWidget> over_;
  QElapsedTimer shown_;
};

}  // namespace

void CentreWhenShown(QWidget& window, const QWidget* over) { new Centring(window, over); }

namespace {

// A blue tile with a white sheet and a green arrow: records carried across.
// A closed outline through these points, on the 32-unit grid of the icon.
QPainterPath Outline(std::initializer_list<QPointF> points) {
  QPainterPath path;
  path.moveTo(*points.begin());
  for (auto it = points.begin() + 1; it != points.end(); ++it) path.lineTo(*it);
  path.closeSubpath();
  return path;
}

}  // namespace

QPixmap ProductIconPixmap(int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size / 32.0;
  p.scale(s, s);

  QLinearGradient tile(0, 0, 0, 32);
  tile.setColorAt(0, QColor(0x2f, 0x7f, 0xd0));
  tile.setColorAt(1, QColor(0x16, 0x4f, 0x8f));
  p.setPen(Qt::NoPen);
  p.setBrush(tile);
  p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);

  p.setBrush(Qt::white);
  p.drawPath(Outline({{7, 5}, {19, 5}, {24, 10}, {24, 27}, {7, 27}}));  // the sheet
  p.setBrush(QColor(0xc8, 0xd8, 0xea));
  p.drawPath(Outline({{19, 5}, {19, 10}, {24, 10}}));  // its folded corner

  p.setPen(QPen(QColor(0x16, 0x4f, 0x8f), 1.6, Qt::SolidLine, Qt::RoundCap));
  for (int y : {13, 17, 21}) p.drawLine(QPointF(10, y), QPointF(17, y));

  p.setPen(QPen(Qt::white, 1.2));
  p.setBrush(QColor(0x2e, 0xa0, 0x43));
  p.drawPath(Outline(
      {{16, 18}, {23, 18}, {23, 14}, {30, 21}, {23, 28}, {23, 24}, {16, 24}}));  // the arrow
  return pm;
}

QIcon ProductIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64}) icon.addPixmap(ProductIconPixmap(size));
  return icon;
}

}  // namespace tally::window
