#pragma once

// The texts a connection notes as it reads, for the run to name with the row
// that holds each: those the file cannot have as they are stored.
//  - Texts whose stored bytes are not UTF-8. The SQLite driver hands out
//    such a text with those bytes dropped ("Bad\x80" and "Bad\xff" both as
//    "Bad"), so its texts are read as their stored bytes (see Recordset),
//    each byte that is not UTF-8 read by the rule of text/utf.h
//    (Connection::non_utf8_texts).
//  - Texts that hold a character XML cannot carry, on every driver
//    (Connection::unwritable_texts).

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tally::db {

class Connection;

// A text cell noted: the table and column it is kept in, as the driver names
// them (empty for a value the query works out), the query's name of the
// column, and its bytes.
struct NotedText {
  std::string table;
  std::string column;
  std::string result_column;
  std::string bytes;
};

// The texts met on one connection, by the statements on any thread: each
// text once (by table, column and bytes), the first kKept of them in full,
// the others counted by their table and column.
class NotedTexts {
 public:
  static constexpr std::size_t kKept = 20;

  struct Taken {
    std::vector<NotedText> kept;
    // "customerdetail.cname" and how many texts of it beyond those kept.
    std::vector<std::pair<std::string, std::int64_t>> more;
  };

  void Add(NotedText text);
  // What was met since the last Take, and forgets it.
  Taken Take();

 private:
  std::mutex mutex_;
  std::vector<NotedText> kept_;
  std::unordered_set<std::size_t> more_seen_;  // hashes of the texts beyond kept_
  std::vector<std::pair<std::string, std::int64_t>> more_;
};

// The rows of text.table whose column holds exactly text.bytes, at most
// limit of them, each by its key ("ccode 7, addcode 1"): the table's primary
// key, or its rowid when it declares none. The driver names the query's
// column in place of the table's for a column given another name in the
// query ("c2.custtype as parent"): the table's columns are then searched, and
// column is the one found. No rows when the text names no table. A text
// that is UTF-8 is looked for as a bound value, on any driver; one that is
// not by its bytes, through SQLite's hex(). Throws Error when a lookup
// cannot be run.
struct RowsHolding {
  std::string column;
  std::vector<std::string> keys;
};
RowsHolding FindRowsHolding(Connection& c, const NotedText& text, std::size_t limit);

}  // namespace tally::db
