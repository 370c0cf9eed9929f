#include "app/window/date_box.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QToolTip>

#include "app/window_core/date_typing.h"
#include "exports/daybook/date_checks.h"

namespace tally::window {

DateBox::DateBox(QWidget* parent) : QLineEdit(parent) {
  setMaxLength(kDateBoxLength);
  setAcceptDrops(false);
  // The context menu's paste would bypass the typing; the keys paste too.
  setContextMenuPolicy(Qt::NoContextMenu);
}

std::optional<QString> DateBox::Typed(const QString& text, int cursor, int selection_length, QChar typed,
                                      int* new_cursor) {
  const auto next = TypedInDateBox(text.toStdU16String(), cursor, selection_length, typed.unicode(), new_cursor);
  if (!next) return std::nullopt;
  return QString::fromStdU16String(*next);
}

void DateBox::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Paste)) {
    TypeText(QApplication::clipboard()->text().trimmed());
    event->accept();
    return;
  }
  const QString text = event->text();
  const bool typing = !text.isEmpty() && text.front().isPrint() &&
                      !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  if (!typing) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  TypeText(text);
  event->accept();
}

void DateBox::TypeText(const QString& text) {
  for (const QChar c : text) {
    const int selection = hasSelectedText() ? static_cast<int>(selectedText().size()) : 0;
    const int start = hasSelectedText() ? selectionStart() : cursorPosition();
    int cursor = start;
    const auto next = Typed(this->text(), start, selection, c, &cursor);
    if (!next) {
      Refuse();
      return;
    }
    setText(*next);
    setCursorPosition(cursor);
  }
}

void DateBox::Refuse() {
  const QString why = QString::fromUtf8(kDateFormReason.data(), static_cast<qsizetype>(kDateFormReason.size()));
  QApplication::beep();
  // Above the box, where it covers none of the check boxes below: a tip
  // stands 16 pixels below the point it is shown at, and is a line high with
  // its margins.
  QToolTip::showText(mapToGlobal(QPoint(0, -16 - fontMetrics().height() - 12)), why, this);
  emit refused(why);
}

}  // namespace tally::window
