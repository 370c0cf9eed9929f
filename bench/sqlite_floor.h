#pragma once

// The floors of the bench: what the fastest straightforward program takes to
// read the rows a run reads, through SQLite's own C API with each per-record
// query prepared once and its key bound, and to write the bytes the run
// wrote; and what writing those bytes alone takes.

#include <sqlite3.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace bench {

// Copies an import file the run wrote (the reference) to another file, a
// message at a time as the records are read: each record's call writes the
// reference's next message (its envelope's opening with the first), Finish
// the rest, then syncs the file and puts it in its place as the program
// does. The reference is mapped and let go behind the copy, so the copy
// holds no more of it than a few MiB.
class PieceWriter {
 public:
  PieceWriter(const std::string& reference, const std::string& out);
  ~PieceWriter();
  PieceWriter(const PieceWriter&) = delete;
  PieceWriter& operator=(const PieceWriter&) = delete;

  // Writes the next message; false when none is left.
  bool Record();
  void Finish();
  long records() const { return records_; }

 private:
  void Write(const char* from, std::size_t n);
  void LetGo();

  std::string out_, temp_;
  int fd_ = -1;
  const char* base_ = nullptr;
  std::size_t size_ = 0, at_ = 0, let_go_ = 0;
  std::FILE* file_ = nullptr;
  long records_ = 0;
  bool exhausted_ = false;  // no message left
};

// The day-book run's rows read through the C API, a message written for
// each record; returns the records read. Dates are DD/MM/YY.
long SqliteDayBookFloor(const std::string& db, const std::string& from, const std::string& to,
                        PieceWriter& w);
// The master run's rows, a message written for each row.
long SqliteMasterFloor(const std::string& db, PieceWriter& w);
// The reference's messages written alone.
long WritingFloor(PieceWriter& w);

}  // namespace bench
