#include "app/window/date_box.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QToolTip>

#include "exports/daybook/date_checks.h"

namespace tally::window {
namespace {

// What a box may hold while a date is typed into it: up to two digits of
// day, "/", up to two of month, "/", up to four of year.
bool IsDateBeingTyped(const QString& text) {
  static const QRegularExpression form(QStringLiteral("^\\d{0,2}(/\\d{0,2}(/\\d{0,4})?)?$"));
  return form.match(text).hasMatch();
}

// An ISO date (yyyy-mm-dd) being typed or pasted: the year, "-", up to two
// digits of month, "-", up to two of day.
bool IsIsoDateBeingTyped(const QString& text) {
  static const QRegularExpression form(QStringLiteral("^\\d{4}-(\\d{0,2}(-\\d{0,2})?)?$"));
  return form.match(text).hasMatch();
}

// What an ISO date typed at the end of the box gives: the text with the
// character, or nothing when it cannot be taken. The year comes as typed
// ("2026" shows as "20/26" until its "-"); a whole yyyy-mm-dd becomes
// dd/mm/yyyy, for the run's checks to judge as any date typed so.
std::optional<QString> TypedIso(const QString& before, QChar typed) {
  static const QRegularExpression year_typed(QStringLiteral("^(\\d\\d)/(\\d\\d)$"));
  if (typed == QLatin1Char('-')) {
    if (const auto m = year_typed.match(before); m.hasMatch()) return m.captured(1) + m.captured(2) + QLatin1Char('-');
    if (!IsIsoDateBeingTyped(before) || before.endsWith(QLatin1Char('-')) || before.count(QLatin1Char('-')) >= 2)
      return std::nullopt;
    QString s = before;
    if (s.size() == 6) s.insert(5, QLatin1Char('0'));  // 2026-4- gives 2026-04-
    return s + QLatin1Char('-');
  }
  if (!typed.isDigit() || typed.unicode() >= 0x80 || !IsIsoDateBeingTyped(before)) return std::nullopt;
  const QString s = before + typed;
  if (!IsIsoDateBeingTyped(s)) return std::nullopt;
  if (s.size() == 10) return QString::fromStdString(DateInBoxForm(s.toStdString()));
  return s;
}

}  // namespace

DateBox::DateBox(QWidget* parent) : QLineEdit(parent) {
  setMaxLength(10);
  setAcceptDrops(false);
  // The context menu's paste would bypass the typing; the keys paste too.
  setContextMenuPolicy(Qt::NoContextMenu);
}

std::optional<QString> DateBox::Typed(const QString& text, int cursor, int selection_length, QChar typed,
                                      int* new_cursor) {
  QString before = text.left(cursor);
  const QString after = text.mid(cursor + selection_length);
  const qsizetype field_start = before.lastIndexOf(QLatin1Char('/')) + 1;
  const qsizetype field_length = before.size() - field_start;
  const qsizetype separators = before.count(QLatin1Char('/'));
  QString result;
  if (after.isEmpty() && (typed == QLatin1Char('-') || IsIsoDateBeingTyped(before))) {
    const auto iso = TypedIso(before, typed);
    if (iso) *new_cursor = static_cast<int>(iso->size());
    return iso;
  }
  if (typed == QLatin1Char('/')) {
    if (after.startsWith(QLatin1Char('/')) && field_length > 0) {
      // Over the "/" that is there already.
      if (field_length == 1) before.insert(field_start, QLatin1Char('0'));
      result = before + after;
      *new_cursor = static_cast<int>(before.size()) + 1;
      return IsDateBeingTyped(result) ? std::optional(result) : std::nullopt;
    }
    if (field_length == 0 || separators >= 2) return std::nullopt;
    if (field_length == 1) before.insert(field_start, QLatin1Char('0'));
    before += QLatin1Char('/');
  } else if (typed.isDigit() && typed.unicode() < 0x80) {
    if (separators < 2 && field_length == 2 && after.isEmpty()) before += QLatin1Char('/');
    before += typed;
  } else {
    return std::nullopt;
  }
  result = before + after;
  *new_cursor = static_cast<int>(before.size());
  if (IsDateBeingTyped(result)) return result;
  // A digit over a full field takes the place of the digit after it.
  if (typed.isDigit() && !after.isEmpty() && after.front().isDigit()) {
    result = before + after.mid(1);
    if (IsDateBeingTyped(result)) return result;
  }
  return std::nullopt;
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
