#include "source_db/row_reader.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "source_db/database.h"
#include "text/utf.h"

namespace tally::db {

void RowReader::Use(Connection& c) {
  Close();
  statement_ = Statement(c);
  non_utf8_texts_ = c.non_utf8_texts();
  unwritable_texts_ = c.unwritable_texts();
  SQLUINTEGER getdata = 0;
  can_bind_ = SQL_SUCCEEDED(SQLGetInfo(c.get(), SQL_GETDATA_EXTENSIONS, &getdata, sizeof getdata,
                                       nullptr)) &&
              (getdata & SQL_GD_BOUND) != 0 && (getdata & SQL_GD_ANY_COLUMN) != 0;
  bound_.clear();
  bound_for_ = nullptr;
  rebind_ = false;
}

void RowReader::Open(Connection& c, std::string_view sql, bool with_count) {
  Use(c);
  opened_ = true;
  statement_.Guarded([&] {
    statement_.Run(c, sql);
    if (with_count) CountRows(c, sql);
  });
}

void RowReader::Prepare(Connection& c, std::string_view sql) {
  Use(c);
  statement_.Guarded([&] { statement_.Prepare(c, sql); });
}

bool RowReader::Execute(const std::vector<Value>& keys) {
  Close();
  return statement_.Guarded([&] { return statement_.Execute(keys); });
}

bool RowReader::Next(RawRows& rows) {
  if (early_next_ < early_.cell_count()) {
    const std::size_t width = columns()->size();
    rows.AppendCells(early_, early_next_, width);
    early_next_ += width;
    return true;
  }
  return Fetch(rows);
}

bool RowReader::Fetch(RawRows& rows) {
  return statement_.Guarded([&] {
    if (can_bind_ && (bound_for_ != columns().get() || rebind_)) Bind();
    if (!statement_.Fetch()) return false;
    if (bound_for_ != nullptr) {
      ReadBound(rows);
    } else {
      const auto n = static_cast<SQLUSMALLINT>(columns()->size());
      for (SQLUSMALLINT i = 1; i <= n; ++i) ReadCell(i, rows);
    }
    return true;
  });
}

void RowReader::Close() noexcept {
  // A query run by Open is let go of whole: the SQLite driver keeps a
  // statement whose cursor alone was closed before its end open in the
  // engine, with the database's read lock, which kept the billing program
  // from writing while the window stayed open. A prepared query stays
  // prepared; running it again, or freeing it, lets go.
  if (opened_) {
    statement_ = Statement();
    bound_.clear();
    bound_for_ = nullptr;
    rebind_ = false;
    opened_ = false;
  } else {
    statement_.CloseCursor();
  }
  early_.Clear();
  early_next_ = 0;
  row_count_ = 0;
  count_source_ = RowCountSource::kNone;
}

namespace {

// Reads a cell through SQLGetData as c_type, in pieces of growing size, each
// into room(read, n): room for n units (and a terminating zero) after the
// read units of the pieces before. Returns the units read; none for a Null.
template <typename Room>
std::optional<std::size_t> ReadPieces(const Handle& stmt, SQLUSMALLINT column, SQLSMALLINT c_type,
                                      std::size_t unit, Room room) {
  std::size_t read = 0, n = 1024;
  for (;;) {
    SQLLEN indicator = 0;
    const SQLRETURN rc = stmt.check(SQLGetData(stmt.get(), column, c_type, room(read, n),
                                               static_cast<SQLLEN>(n * unit), &indicator),
                                    "Cannot read a column");
    if (rc == SQL_NO_DATA) break;
    if (indicator == SQL_NULL_DATA) return std::nullopt;
    const std::size_t capacity = n - 1;  // and its terminating zero
    read += indicator != SQL_NO_TOTAL && static_cast<std::size_t>(indicator) / unit < capacity
                ? static_cast<std::size_t>(indicator) / unit
                : capacity;
    if (rc == SQL_SUCCESS) break;
    if (n < (1u << 16)) n *= 4;
  }
  return read;
}

}  // namespace

// Reads the cell's text onto rows, in pieces when it is longer than the
// room first given.
void RowReader::ReadCell(SQLUSMALLINT column, RawRows& rows) {
  const ColumnInfo::Read read = (*columns())[column - 1].read;
  if (read == ColumnInfo::kSingle) return ReadSingle(column, rows);
  const std::size_t start = rows.used_;
  // The pieces before stay in rows while it grows for the next.
  const auto units =
      non_utf8_texts_ != nullptr
          ? ReadBytes(column, rows)
          : ReadPieces(statement_.handle(), column, SQL_C_WCHAR, sizeof(SQLWCHAR),
                       [&](std::size_t done, std::size_t n) {
                         rows.used_ = start + done;
                         return rows.Room(n);
                       });
  if (!units) {
    rows.used_ = start;
    rows.cells_.push_back({start, RawRows::kNull});
    return;
  }
  rows.used_ = start + *units;
  EndCell(column, read == ColumnInfo::kFixedText, start, rows);
}

void RowReader::EndCell(SQLUSMALLINT column, bool fixed, std::size_t start, RawRows& rows) {
  if (fixed)
    while (rows.used_ > start && rows.text_[rows.used_ - 1] == u' ') --rows.used_;
  rows.cells_.push_back({start, rows.used_ - start});
  // A text that XML cannot hold as it is: a control character but tab, line
  // feed and carriage return, or U+FFFE or U+FFFF (a unit of a surrogate
  // pair is never either; a lone one is read as U+FFFD).
  for (std::size_t i = start; i < rows.used_; ++i) {
    const SQLWCHAR u = rows.text_[i];
    if ((u < 0x20 && !IsXmlCharacter(u)) || u >= 0xFFFE) {
      NoteUnwritable(column, rows, start, rows.used_);
      break;
    }
  }
}

namespace {

// A bound text column's room, in units with the terminating zero: the
// first, enough for a number, a date or a code; the most, beyond which a
// cell is read in pieces (see ReadPieces) whatever its column.
constexpr std::size_t kFirstRoom = 32;
constexpr std::size_t kMostRoom = 4096;

}  // namespace

void RowReader::Bind() {
  const Columns& columns = *this->columns();
  SQLHSTMT stmt = statement_.handle().get();
  const bool fresh = bound_for_ != &columns;
  bound_.resize(columns.size());
  bound_for_ = nullptr;
  rebind_ = false;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    BoundColumn& b = bound_[i];
    b.fixed = columns[i].read == ColumnInfo::kFixedText;
    std::size_t unit = 1;
    if (columns[i].read == ColumnInfo::kSingle) {
      b.c_type = SQL_C_FLOAT;
      b.room = 1;
      unit = sizeof(SQLREAL);
    } else {
      b.c_type = non_utf8_texts_ != nullptr ? SQL_C_CHAR : SQL_C_WCHAR;
      unit = b.c_type == SQL_C_CHAR ? 1 : sizeof(SQLWCHAR);
      if (fresh || b.room == 0) b.room = kFirstRoom;
    }
    if (!fresh && !b.outgrown && !b.buffer.empty()) continue;
    b.outgrown = false;
    b.buffer.resize(b.room * unit);
    if (!SQL_SUCCEEDED(SQLBindCol(stmt, static_cast<SQLUSMALLINT>(i + 1), b.c_type,
                                  b.buffer.data(), static_cast<SQLLEN>(b.buffer.size()),
                                  &b.indicator))) {
      // Read cell by cell, as from a driver that cannot read a bound column.
      SQLFreeStmt(stmt, SQL_UNBIND);
      bound_.clear();
      can_bind_ = false;
      return;
    }
  }
  bound_for_ = &columns;
}

// The cells of the row fetched, from their buffers; a text longer than its
// buffer is read again, whole, by SQLGetData, and its column's buffer grows
// for the rows after it.
void RowReader::ReadBound(RawRows& rows) {
  for (std::size_t i = 0; i < bound_.size(); ++i) {
    BoundColumn& b = bound_[i];
    const auto column = static_cast<SQLUSMALLINT>(i + 1);
    const std::size_t start = rows.used_;
    if (b.indicator == SQL_NULL_DATA) {
      rows.cells_.push_back({start, RawRows::kNull});
      continue;
    }
    if (b.c_type == SQL_C_FLOAT) {
      SQLREAL value = 0;
      std::memcpy(&value, b.buffer.data(), sizeof value);
      AppendSingleText(value, rows);
      continue;
    }
    const std::size_t unit = b.c_type == SQL_C_CHAR ? 1 : sizeof(SQLWCHAR);
    if (b.indicator == SQL_NO_TOTAL || static_cast<std::size_t>(b.indicator) / unit >= b.room) {
      const std::size_t wanted = b.indicator == SQL_NO_TOTAL
                                     ? b.room * 4
                                     : static_cast<std::size_t>(b.indicator) / unit + 1;
      if (b.room < kMostRoom) {
        while (b.room < wanted && b.room < kMostRoom) b.room *= 2;
        b.outgrown = rebind_ = true;
      }
      ReadCell(column, rows);
      continue;
    }
    const std::size_t n = static_cast<std::size_t>(b.indicator) / unit;
    if (b.c_type == SQL_C_CHAR) {
      rows.used_ = start + TakeBytes(column, std::string_view(b.buffer.data(), n), rows);
    } else {
      SQLWCHAR* at = rows.Room(n);
      if (n > 0) std::memcpy(at, b.buffer.data(), n * sizeof(SQLWCHAR));
      rows.used_ = start + n;
    }
    EndCell(column, b.fixed, start, rows);
  }
}

// The cell's stored bytes put in UTF-16 by the rule of text/utf.h: the same
// text as the driver's SQL_C_WCHAR where they are UTF-8, but for the
// characters U+100000 to U+10FFFF (private use), which that text has wrong
// (U+100801 as U+0801); a cell whose bytes are not UTF-8 is noted.
std::optional<std::size_t> RowReader::ReadBytes(SQLUSMALLINT column, RawRows& rows) {
  const auto used = ReadPieces(statement_.handle(), column, SQL_C_CHAR, 1, [&](std::size_t done, std::size_t n) {
    if (bytes_.size() < done + n) bytes_.resize(done + n);
    return bytes_.data() + done;
  });
  if (!used) return std::nullopt;
  return TakeBytes(column, std::string_view(bytes_.data(), *used), rows);
}

std::size_t RowReader::TakeBytes(SQLUSMALLINT column, std::string_view bytes, RawRows& rows) {
  bool well_formed = true;
  const std::size_t units = Utf8ToUtf16(bytes, rows.Room(bytes.size()), well_formed);
  if (!well_formed) Note(*non_utf8_texts_, column, bytes);
  return units;
}

// Notes a text, by its bytes, with the table and column that the driver
// says it comes from.
void RowReader::Note(NotedTexts& texts, SQLUSMALLINT column, std::string_view bytes) const {
  const auto attribute = [&](SQLUSMALLINT field) {
    SQLWCHAR name[256] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLColAttributeW(statement_.handle().get(), column, field, name, sizeof name, &length,
                                        nullptr)))
      return std::string();
    return FromWide(name, std::min<std::size_t>(static_cast<std::size_t>(length) / sizeof(SQLWCHAR),
                                                std::size(name) - 1));
  };
  texts.Add({attribute(SQL_DESC_BASE_TABLE_NAME), attribute(SQL_DESC_BASE_COLUMN_NAME),
             (*columns())[column - 1].name, std::string(bytes)});
}

// Notes a text that holds a character XML cannot hold, by its UTF-8 form.
void RowReader::NoteUnwritable(SQLUSMALLINT column, const RawRows& rows, std::size_t start,
                               std::size_t end) const {
  if (unwritable_texts_ != nullptr)
    Note(*unwritable_texts_, column, FromWide(rows.text_.data() + start, end - start));
}

// A single-precision cell as binary, in the shortest text that reads back
// as the same value ("1234567.9" for 1234567.875).
void RowReader::ReadSingle(SQLUSMALLINT column, RawRows& rows) {
  SQLREAL value = 0;
  SQLLEN indicator = 0;
  statement_.handle().check(SQLGetData(statement_.handle().get(), column, SQL_C_FLOAT, &value, sizeof value, &indicator),
              "Cannot read a column");
  if (indicator == SQL_NULL_DATA) {
    rows.cells_.push_back({rows.used_, RawRows::kNull});
    return;
  }
  AppendSingleText(value, rows);
}

void RowReader::AppendSingleText(SQLREAL value, RawRows& rows) {
  const std::size_t start = rows.used_;
  char text[32];
  const char* end = std::to_chars(text, text + sizeof text, value).ptr;
  SQLWCHAR* at = rows.Room(static_cast<std::size_t>(end - text));
  for (const char* p = text; p < end; ++p) *at++ = static_cast<SQLWCHAR>(*p);
  rows.used_ += static_cast<std::size_t>(end - text);
  rows.cells_.push_back({start, rows.used_ - start});
}

// Measured (Debian 12): the SQLite driver (0.9998) and psqlODBC (13.02) tell
// the count in SQL_DIAG_CURSOR_ROW_COUNT; MariaDB Connector/ODBC (3.1.15)
// answers 0 there and the count by SQLRowCount; psqlODBC with
// UseDeclareFetch=1 answers -1 to both, and the rows are read ahead.
bool RowReader::DriverRowCount() {
  SQLLEN cursor_count = 0;
  if (SQL_SUCCEEDED(SQLGetDiagField(SQL_HANDLE_STMT, statement_.handle().get(), 0, SQL_DIAG_CURSOR_ROW_COUNT,
                                    &cursor_count, 0, nullptr)) &&
      cursor_count > 0) {
    row_count_ = cursor_count;
    count_source_ = RowCountSource::kCursorRowCount;
  } else if (SQLLEN n = 0; SQL_SUCCEEDED(SQLRowCount(statement_.handle().get(), &n)) && n > 0) {
    row_count_ = n;
    count_source_ = RowCountSource::kRowCount;
  }
  return count_source_ != RowCountSource::kNone;
}

// Reads the first row ahead, so that a query whose first row cannot be read
// fails at its opening and an empty one is known at once. When the driver
// does not tell the count (psqlODBC reading through a cursor), a second
// query counts the rows of the same text, in the same read transaction; one
// that cannot be counted so has its rows read ahead to count them, which is
// correct with any driver, at the cost of holding them.
void RowReader::CountRows(Connection& c, std::string_view sql) {
  const bool told = DriverRowCount();
  std::size_t rows = Fetch(early_) ? 1 : 0;
  if (rows == 0) {
    row_count_ = 0;
    count_source_ = RowCountSource::kEmpty;
    return;
  }
  if (told || CountByQuery(c, sql, rows)) return;
  while (Fetch(early_)) ++rows;
  row_count_ = static_cast<std::int64_t>(rows);
  count_source_ = RowCountSource::kBuffered;
}

bool RowReader::CountByQuery(Connection& c, std::string_view sql, std::size_t read) {
  try {
    const Handle count(SQL_HANDLE_STMT, c.get(), "Cannot make a statement");
    const auto wide = ToWide("select count(*) from (" + c.Translate(sql) + ") tally_counted");
    count.check(SQLExecDirectW(count.get(), const_cast<SQLWCHAR*>(wide.data()),
                               static_cast<SQLINTEGER>(wide.size())),
                "The rows could not be counted");
    SQLBIGINT n = 0;
    SQLLEN indicator = 0;
    if (count.check(SQLFetch(count.get()), "The rows could not be counted") == SQL_NO_DATA)
      return false;
    count.check(SQLGetData(count.get(), 1, SQL_C_SBIGINT, &n, sizeof n, &indicator),
                "The rows could not be counted");
    if (indicator == SQL_NULL_DATA || n < static_cast<SQLBIGINT>(read)) return false;
    row_count_ = n;
    count_source_ = RowCountSource::kCounted;
    return true;
  } catch (const Error&) {
    if (ConnectionDead(c.get())) throw;
    return false;
  }
}

}  // namespace tally::db
