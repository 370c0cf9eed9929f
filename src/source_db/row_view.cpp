/*
 * Shows rows held in a RawRows one at a time. Show and MoveNext set where the current row's cells
 * begin, and Decode turns them into the values that Field gives out by name. ColumnIndex keeps the
 * names already found, so a repeated name can skip FindColumn. Moving or showing again overwrites
 * the values, so a reference from Field holds until then.
 */
#include "source_db/row_view.h"

namespace tally::db {

MissingColumn::MissingColumn(std::string_view name)
    : std::runtime_error("no column " + std::string(name)) {}

void RowView::Show(const std::shared_ptr<const Columns>& columns, const RawRows& rows,
                   std::size_t first_cell, std::size_t count) {
  // The kept lookups are column numbers of the old columns, so they go when another Columns object
  // comes.
  if (columns != columns_) {
    columns_ = columns;
    lookups_.clear();
    next_lookup_ = 0;
  }
  open_ = true;
  at_end_ = count == 0 || !columns_;
  rows_ = at_end_ ? nullptr : &rows;
  if (at_end_) return;
  cell_ = first_cell;
  left_ = count - 1;
  Decode();
}

void RowView::MoveNext() {
  if (!open_ || at_end_) return;
  if (left_ == 0) {
    at_end_ = true;
    rows_ = nullptr;
    return;
  }
  --left_;
  cell_ += columns_->size();
  Decode();
}

void RowView::Close() noexcept {
  open_ = false;
  at_end_ = true;
  rows_ = nullptr;
}

void RowView::Decode() {
  const Columns& columns = *columns_;
  row_.resize(columns.size());
  for (std::size_t i = 0; i < columns.size(); ++i)
    rows_->DecodeInto(row_[i], cell_ + i, columns[i].kind);
}

const Value& RowView::Field(std::string_view name) const {
  if (!open_ || at_end_) throw MissingColumn(name);
  return row_[ColumnIndex(name)];
}

std::size_t RowView::ColumnIndex(std::string_view name) const {
  // The text is compared as well as the address, since another name may later stand at the same
  // address.
  const auto same = [&](const Lookup& l) { return l.text == name.data() && l.name == name; };
  if (next_lookup_ < lookups_.size() && same(lookups_[next_lookup_]))
    return lookups_[next_lookup_++].column;
  // With three names kept, the hint is 3 after a row's last one; the next row's first name is
  // found here at 0 and the hint becomes 1.
  for (std::size_t k = 0; k < lookups_.size(); ++k)
    if (same(lookups_[k])) {
      next_lookup_ = k + 1;
      return lookups_[k].column;
    }
  const auto i = columns_ ? FindColumn(*columns_, name) : std::nullopt;
  if (!i) throw MissingColumn(name);
  // Names from texts made for one call are not kept past a bound.
  if (lookups_.size() < 64) {
    lookups_.push_back({name.data(), std::string(name), *i});
    next_lookup_ = lookups_.size();
  }
  return *i;
}

}  // namespace tally::db
