#pragma once

#include <QLineEdit>
#include <optional>

namespace tally::window {

// A date box: takes dd/mm/yy and dd/mm/yyyy as they are typed. Typing goes
// as in the date editors people know: a "/" typed after a single digit puts
// a 0 before it (1/4/26 gives 01/04/26), a digit typed after a full day or
// month brings its "/" (010426 gives 01/04/26), and the year takes up to
// four digits, kept as they are. An ISO date typed or pasted (2026-04-01)
// is taken as that date, dd/mm/yyyy (01/04/2026). A digit typed over a full field takes the
// place of the one after the cursor. A character that cannot be taken
// there is refused visibly: the box beeps, shows what to type above it,
// and its text stays as it was. Nothing typed is ever dropped silently or
// cut.
//
// Text set from the program (setText) is taken as it stands: the run's
// checks judge it.
class DateBox : public QLineEdit {
  Q_OBJECT

 public:
  explicit DateBox(QWidget* parent = nullptr);

  // The text of the box if `typed` were typed at the cursor (over the
  // selection), or nothing when it cannot be taken there.
  static std::optional<QString> Typed(const QString& text, int cursor, int selection_length,
                                      QChar typed, int* new_cursor);

 signals:
  // A character was refused; why says what to type.
  void refused(const QString& why);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Types the characters one after another; stops at the first refused.
  void TypeText(const QString& text);
  void Refuse();
};

}  // namespace tally::window
