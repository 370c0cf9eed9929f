#pragma once

#include <QFont>
#include <QIcon>
#include <QMargins>
#include <QPixmap>
#include <QRect>

class QWidget;

namespace tally::window {

// Places and sizes of the windows are given in twips, 1/1440 inch: 15 twips
// are one pixel at 96 dots per inch. Widgets count in device-independent
// pixels, which Qt scales to the screen; a screen whose logical density is
// not 96 dpi scales them too, as it does the fonts given in points.
class Twips {
 public:
  explicit Twips(qreal logical_dpi = 96.0) : dpi_(logical_dpi) {}
  // The density of the screen the widget is on (of the primary screen
  // before it is shown).
  static Twips For(const QWidget& widget);

  int Px(int twips) const;
  QRect Rect(int left, int top, int width, int height) const;
  QSize Size(int width, int height) const;

 private:
  qreal dpi_;
};

// Tahoma 8.25 point, or the nearest the system has. Loads a Tahoma that the
// system keeps outside its font folders (Wine's) when no other is installed.
QFont WindowFont();

// The width a title bar needs to show the caption whole: its text in the
// title font and room for the icon and the buttons. The title font is the
// one the desktop's theme reports to Qt (KDE's, GNOME's) where there is
// one; a window manager of its own reports none, and then room is left for
// the widest of the window's font in bold and a 12-point bold sans serif
// (what such window managers draw titles in unless told otherwise). A
// fixed-size window whose caption needs more is made that wide; a message
// box is made at least that wide.
int CaptionWidth(const QString& caption);

// The room a window manager's frame takes around a window, as Qt knows it
// once a window has been framed, or, before, room for a title bar and
// borders.
QMargins FrameRoom(const QWidget& window);

// Has a top-level window open centred on `over` (on its screen's available
// area when over is nullptr or hidden), framed, and wholly inside that area
// - its title bar too, where it can be dragged. The window is placed when it
// is shown, and again while its size and frame settle (a window manager
// frames it, a message box sizes itself to its text) in the moment after.
void CentreWhenShown(QWidget& window, const QWidget* over = nullptr);

// The product icon, drawn in the sizes a title bar and a task switcher ask
// for.
QIcon ProductIcon();
// The product icon drawn at size x size pixels (the installed icon files are
// these).
QPixmap ProductIconPixmap(int size);

}  // namespace tally::window
