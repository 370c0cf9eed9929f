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

// The master run's queries, as it runs them, in its order.
inline constexpr const char* kMasterQueries[] = {
    "select c1.custtype from customertype c1 where c1.parentcode=0 order by c1.CustType",
    "select c1.custtype,c2.custtype as parent from customertype c1,customertype c2 where "
    "c1.ctcode<0 and c1.parentcode<>0 and c1.parentcode= c2.ctcode order by c1.ctcode desc",
    "select c1.parentcode,c1.custtype,c2.custtype as parent from customertype c1,"
    "customertype c2 where c1.ctcode>0  and c1.parentcode= c2.ctcode order by c1.ctcode asc",
    "select * from customerdetail order by cname",
    "select * from (select p.partcode,p.partname,p.ptype,p.ucode,(select count(*) from "
    "itemtype i where i.ittypecode=p.ptype) as types,(select count(*) from unit u where "
    "u.unit_code=p.ucode) as units from partlist p) q where q.types=0 or q.units=0 "
    "order by q.partcode",
    "select * from unit order by uname",
    "select * from itemtype order by ittypename",
    "select p.partname,i.ittypename,u.uname from partlist p,itemtype i,unit u where "
    "p.ptype=i.ittypecode and p.ucode=u.unit_code order by p.partname"};

// The day-book run's rows read through the C API, a message written for
// each record; returns the records read. Dates are DD/MM/YY.
long SqliteDayBookFloor(const std::string& db, const std::string& from, const std::string& to,
                        PieceWriter& w);
// The master run's rows, a message written for each row.
long SqliteMasterFloor(const std::string& db, PieceWriter& w);
// The reference's messages written alone.
long WritingFloor(PieceWriter& w);

}  // namespace bench
