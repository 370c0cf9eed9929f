#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "source_db/noted_texts.h"
#include "source_db/raw_rows.h"
#include "source_db/statement.h"
#include "source_db/value.h"

namespace tally::db {

class Connection;

// How a result learned its number of rows: from the driver, by a count
// query of its own, by reading every row ahead, or from its first fetch.
enum class RowCountSource { kNone, kCursorRowCount, kRowCount, kCounted, kBuffered, kEmpty };

// The rows of one query as the driver gives them, read forward onto RawRows
// (every cell its text), for a view to show (see RowView) on this thread or
// another. Texts read as their stored bytes that are not UTF-8, and texts
// that hold a character XML cannot hold, are noted on the connection.
class RowReader {
 public:
  // Runs a query text. With with_count the number of rows is known at once
  // (the driver's count where it has one, otherwise that of a query counting
  // its rows, or failing that the rows are read ahead), and the first row is
  // read ahead, so that a query whose first row cannot be read fails here.
  void Open(Connection& c, std::string_view sql, bool with_count = true);
  // Prepares a query with "?" markers, to be run with Execute.
  void Prepare(Connection& c, std::string_view sql);
  // Runs the prepared query with these keys without reading a row; false,
  // with nothing run, when a key is Null or not a number.
  bool Execute(const std::vector<Value>& keys);
  // Reads the next row's cells onto rows; false after the last row.
  bool Next(RawRows& rows);
  // Closes the cursor; a prepared query stays prepared, one run by Open is
  // freed.
  void Close() noexcept;

  std::int64_t RowCount() const { return row_count_; }
  RowCountSource row_count_source() const { return count_source_; }
  // The result's columns, once it has been run.
  const std::shared_ptr<const Columns>& columns() const { return statement_.columns(); }

 private:
  void Use(Connection& c);
  bool Fetch(RawRows& rows);
  void ReadCell(SQLUSMALLINT column, RawRows& rows);
  void ReadSingle(SQLUSMALLINT column, RawRows& rows);
  static void AppendSingleText(SQLREAL value, RawRows& rows);
  // The units of the cell's text added at the end of rows; none for a Null.
  std::optional<std::size_t> ReadBytes(SQLUSMALLINT column, RawRows& rows);
  // The cell's stored bytes put at the end of rows (see ReadBytes).
  std::size_t TakeBytes(SQLUSMALLINT column, std::string_view bytes, RawRows& rows);
  // Ends the cell whose text is in rows from start on, as read: a fixed
  // text's trailing blanks dropped.
  void EndCell(SQLUSMALLINT column, bool fixed, std::size_t start, RawRows& rows);
  // Binds every column of the result to a buffer of its own, so that a
  // fetch fills a row in one call of the driver; and the cells of the row
  // fetched from their buffers.
  void Bind();
  void ReadBound(RawRows& rows);
  void Note(NotedTexts& texts, SQLUSMALLINT column, std::string_view bytes) const;
  void NoteUnwritable(SQLUSMALLINT column, const RawRows& rows, std::size_t start,
                      std::size_t end) const;
  bool DriverRowCount();
  void CountRows(Connection& c, std::string_view sql);
  // Counts the rows by a query of its own; false when it cannot, or counts
  // fewer than the rows already read.
  bool CountByQuery(Connection& c, std::string_view sql, std::size_t read);

  Statement statement_;
  // Rows read ahead at the opening (see CountRows), given out first: the
  // cell of the next one.
  RawRows early_;
  std::size_t early_next_ = 0;
  // Where the texts whose bytes are not UTF-8 are noted, when the texts are
  // read as their bytes (see Connection::non_utf8_texts), and the bytes of
  // the cell being read; where the texts XML cannot hold are noted.
  NotedTexts* non_utf8_texts_ = nullptr;
  std::vector<char> bytes_;
  NotedTexts* unwritable_texts_ = nullptr;
  // Whether the driver reads a bound column again, whole, with SQLGetData
  // (SQL_GD_BOUND): only then are the columns bound, since a cell longer
  // than its buffer is read so.
  bool can_bind_ = false;
  // The columns bound, each to its buffer (a text's room in units, with its
  // terminating zero), for the result that they describe: the same columns
  // while the query stays as it is. A text column's room grows, up to a
  // bound, when a cell outgrew it.
  struct BoundColumn {
    SQLSMALLINT c_type = SQL_C_CHAR;
    std::size_t room = 0;
    std::vector<char> buffer;
    SQLLEN indicator = 0;
    bool fixed = false;  // a fixed-length text
    bool outgrown = false;
  };
  std::vector<BoundColumn> bound_;
  const Columns* bound_for_ = nullptr;
  bool rebind_ = false;
  // Whether the statement is a query run by Open (freed at its Close).
  bool opened_ = false;
  std::int64_t row_count_ = 0;
  RowCountSource count_source_ = RowCountSource::kNone;
};

}  // namespace tally::db
