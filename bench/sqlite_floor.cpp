/*
 * Replays the reading and writing of an export with little else around it: a Query steps through
 * SQLite rows and touches their values, and a PieceWriter copies one message of an existing file
 * for each record. The two SQLite functions keep one transaction open around their queries, while
 * WritingFloor copies with no database at all. The caller builds the PieceWriter, and each of the
 * three functions ends by calling Finish on it, so a writer serves one run.
 */
#include "sqlite_floor.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace bench {
namespace {

constexpr char kMessageEnd[] = "</TALLYMESSAGE>";
constexpr std::size_t kLetGoEvery = std::size_t{8} << 20;

// Being [[noreturn]], it lets a function such as Column end on this call without a return value.
[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

// Owns one read-only connection. It must outlive its queries, because sqlite3_close refuses a
// connection that still has unfinalized statements; declaring each Query after its Database gives
// that order.
class Database {
 public:
  explicit Database(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
      Fail("cannot open " + path + ": " + sqlite3_errmsg(db_));
  }
  ~Database() { sqlite3_close(db_); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  sqlite3* get() const { return db_; }
  void Exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
      Fail(std::string(sql) + ": " + sqlite3_errmsg(db_));
  }

 private:
  sqlite3* db_ = nullptr;
};

// One prepared query, its keys bound by position, every value of every row
// read as its type.
class Query {
 public:
  Query(Database& db, const std::string& sql) : db_(db) {
    if (sqlite3_prepare_v3(db.get(), sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s_, nullptr) !=
        SQLITE_OK)
      Fail(sql + ": " + sqlite3_errmsg(db.get()));
  }
  ~Query() { sqlite3_finalize(s_); }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  // Positions count from 1, while Column, Int and IsNull count from 0. A statement that has been
  // stepped takes new values only after a reset, which Step does once the rows run out, so read to
  // the end before binding again.
  void Bind(int i, sqlite3_int64 v) { sqlite3_bind_int64(s_, i, v); }
  void Bind(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the text during the call, so a temporary string, such as
    // the voucher type below, may be passed.
    sqlite3_bind_text(s_, i, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }
  // The next row, read whole; false after the last (and the query is reset
  // for its next keys).
  bool Step() {
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_DONE) {
      sqlite3_reset(s_);
      return false;
    }
    if (rc != SQLITE_ROW) Fail(sqlite3_errmsg(db_.get()));
    const int n = sqlite3_column_count(s_);
    // Each value is fetched and added to sink_, so a row costs the reading of its columns and not
    // the step alone. Text adds its byte count and its first byte: "AB" adds 2 + 65 = 67.
    for (int i = 0; i < n; ++i) {
      switch (sqlite3_column_type(s_, i)) {
        case SQLITE_INTEGER:
          sink_ += static_cast<std::size_t>(sqlite3_column_int64(s_, i));
          break;
        case SQLITE_FLOAT:
          sink_ += static_cast<std::size_t>(sqlite3_column_double(s_, i));
          break;
        case SQLITE_NULL:
          break;
        default:
          sink_ += static_cast<std::size_t>(sqlite3_column_bytes(s_, i)) +
                   static_cast<unsigned char>(*sqlite3_column_text(s_, i));
      }
    }
    return true;
  }
  void Drain() {
    while (Step()) {
    }
  }
  int Column(const char* name) const {
    for (int i = 0; i < sqlite3_column_count(s_); ++i)
      if (sqlite3_stricmp(sqlite3_column_name(s_, i), name) == 0) return i;
    Fail(std::string("no column ") + name);
  }
  sqlite3_int64 Int(int column) const { return sqlite3_column_int64(s_, column); }
  bool IsNull(int column) const { return sqlite3_column_type(s_, column) == SQLITE_NULL; }
  std::size_t sink() const { return sink_; }

 private:
  Database& db_;
  sqlite3_stmt* s_ = nullptr;
  std::size_t sink_ = 0;
};

// DD/MM/YY as the databases keep a day: "2025-04-01 00:00:00".
std::string StoredDay(const std::string& ddmmyy) {
  if (ddmmyy.size() != 8) Fail("a date is DD/MM/YY: " + ddmmyy);
  const int yy = std::stoi(ddmmyy.substr(6, 2));
  // Years 00 to 49 become 2000 to 2049, and 50 to 99 become 1950 to 1999, so "31/03/98" gives
  // "1998-03-31 00:00:00". With the year first and fixed widths, comparing these texts in SQL
  // follows date order.
  return std::to_string(yy < 50 ? 2000 + yy : 1900 + yy) + "-" + ddmmyy.substr(3, 2) + "-" +
         ddmmyy.substr(0, 2) + " 00:00:00";
}

}  // namespace

// Output goes to a temporary name beside the target, which stays untouched until Finish. An empty
// reference is not mapped, since mmap refuses a length of 0; base_ then stays null and Record
// returns false at once.
PieceWriter::PieceWriter(const std::string& reference, const std::string& out)
    : out_(out), temp_(out + ".floor-tmp") {
  fd_ = ::open(reference.c_str(), O_RDONLY);
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) Fail("cannot read " + reference);
  size_ = static_cast<std::size_t>(st.st_size);
  if (size_ > 0) {
    void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
    if (p == MAP_FAILED) Fail("cannot map " + reference);
    base_ = static_cast<const char*>(p);
    ::madvise(p, size_, MADV_SEQUENTIAL);
  }
  file_ = std::fopen(temp_.c_str(), "wb");
  if (file_ == nullptr) Fail("cannot write " + temp_);
}

PieceWriter::~PieceWriter() {
  // Finish sets file_ to null, so a temporary file is removed here only when the copy was
  // abandoned before that.
  if (file_ != nullptr) {
    std::fclose(file_);
    std::remove(temp_.c_str());
  }
  if (base_ != nullptr) ::munmap(const_cast<char*>(base_), size_);
  if (fd_ >= 0) ::close(fd_);
}

void PieceWriter::Write(const char* from, std::size_t n) {
  if (n > 0 && std::fwrite(from, 1, n, file_) != n) Fail("cannot write " + temp_);
}

bool PieceWriter::Record() {
  if (exhausted_ || at_ >= size_) return false;
  // The size of the array includes its closing NUL, 16 in all, so 1 is taken off to search for the
  // 15 characters of the tag. If the tag ends at offset 100 and CR LF follows, stop then moves on
  // to 102.
  const void* end = ::memmem(base_ + at_, size_ - at_, kMessageEnd, sizeof kMessageEnd - 1);
  if (end == nullptr) {
    // Remembering that no end tag lies ahead spares later calls a search of the same tail, which
    // is left for Finish to write.
    exhausted_ = true;
    return false;
  }
  // To the end of its line.
  std::size_t stop =
      static_cast<std::size_t>(static_cast<const char*>(end) - base_) + sizeof kMessageEnd - 1;
  while (stop < size_ && base_[stop - 1] != '\n') ++stop;
  Write(base_ + at_, stop - at_);
  at_ = stop;
  ++records_;
  if (at_ - let_go_ >= kLetGoEvery) LetGo();
  return true;
}

// The pages copied are given back, so that the copy's memory stays flat.
void PieceWriter::LetGo() {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // madvise needs a page-aligned start, so the offset is rounded down: with 4096-byte pages, 10000
  // gives 8192. The page still being copied is kept, and let_go_ stays a page multiple.
  const std::size_t upto = at_ / page * page;
  if (upto > let_go_)
    ::madvise(const_cast<char*>(base_) + let_go_, upto - let_go_, MADV_DONTNEED);
  let_go_ = upto;
}

void PieceWriter::Finish() {
  Write(base_ + at_, size_ - at_);
  at_ = size_;
  // The bytes must leave stdio's buffer and reach the disk before the rename, or a crash could
  // leave the final name on an incomplete file.
  if (std::fflush(file_) != 0 || ::fsync(::fileno(file_)) != 0) Fail("cannot write " + temp_);
  std::fclose(file_);
  file_ = nullptr;
  if (std::rename(temp_.c_str(), out_.c_str()) != 0) Fail("cannot rename to " + out_);
}

long SqliteDayBookFloor(const std::string& path, const std::string& from_text,
                        const std::string& to_text, PieceWriter& w) {
  Database db(path);
  // One transaction around all the reads gives them the same view of the database and saves taking
  // a lock for each query.
  db.Exec("begin");
  const std::string from = StoredDay(from_text), to = StoredDay(to_text);
  long records = 0;
  // Table names cannot be bound as parameters, so the bill queries are built and prepared once for
  // each of these two kinds; only the ids and dates are bound.
  const struct {
    const char* bills;
    const char* status;
    const char* detail;
  } kinds[] = {{"billingmaster", "S", "billingdetail"}, {"purchasemaster", "P", "purchasedetail"}};
  for (const auto& k : kinds) {
    Query party(db, "Select * from customerdetail where ccode=? and addcode=?");
    Query sundries(db, std::string("select b.CalcAmt,b.amt,s.BillSundryName,s.percentage,s.type "
                                   "from billsundry b,sundrymaster s where b.sm_code=s.sm_code "
                                   "and billid=? and status='") +
                           k.status + "'");
    Query detail(db, std::string("select p.partcode,p.partname,b.rate,b.amt,u.uname,b.qty from ") +
                         k.detail +
                         " b,partlist p,unit u where u.unit_code=p.ucode and p.partcode=b.partcode"
                         " and  b.billid=?  order by b.id");
    Query bills(db, std::string("select  * from ") + k.bills +
                        " bm where billdt>=? and billdt<=? order BY bm.billdt, bm.billid");
    bills.Bind(1, from);
    bills.Bind(2, to);
    int billid = -1, ccode = -1, addcode = -1;
    for (bool first = true; bills.Step(); first = false) {
      // The bills come from "select *", so the key columns are found by name, once, on the first
      // row.
      if (first) billid = bills.Column("billid"), ccode = bills.Column("ccode"),
                 addcode = bills.Column("addcode");
      // A missing key skips its lookup, but the bill still counts as a record and still writes a
      // message.
      if (!bills.IsNull(ccode) && !bills.IsNull(addcode)) {
        party.Bind(1, bills.Int(ccode));
        party.Bind(2, bills.Int(addcode));
        party.Drain();
      }
      if (!bills.IsNull(billid)) {
        sundries.Bind(1, bills.Int(billid));
        sundries.Drain();
        detail.Bind(1, bills.Int(billid));
        detail.Drain();
      }
      w.Record();
      ++records;
    }
  }
  // Its text is the same for the three voucher types, so it is prepared once, outside their loop.
  Query ledgers(db, "select c.cname,vc.dr,vc.cr from voucher_c vc,customer c where "
                    "vc.ccode=c.ccode and vc.trancode=?");
  for (const char* type : {"Receipt", "Payment", "Journal"}) {
    Query vouchers(db, "select  vp.trancode,vp.trandt,vp.Narration,vp.vchno from voucher_p vp  "
                       "where trandt>=? and trandt<=? and vtype=? order BY vp.trandt, vp.trancode");
    vouchers.Bind(1, from);
    vouchers.Bind(2, to);
    vouchers.Bind(3, std::string(type));
    while (vouchers.Step()) {
      if (!vouchers.IsNull(0)) {
        ledgers.Bind(1, vouchers.Int(0));
        ledgers.Drain();
      }
      w.Record();
      ++records;
    }
  }
  db.Exec("rollback");
  w.Finish();
  return records;
}

// Each row of each query counts as one record. The result counts rows, even if the reference runs
// out of messages first, because what Record returns is not looked at.
long SqliteMasterFloor(const std::string& path, PieceWriter& w) {
  Database db(path);
  db.Exec("begin");
  long rows = 0;
  for (const char* sql : kMasterQueries) {
    Query q(db, sql);
    while (q.Step()) {
      w.Record();
      ++rows;
    }
  }
  db.Exec("rollback");
  w.Finish();
  return rows;
}

// Here the reference sets the length of the run: the result is the number of messages found in it,
// not of rows.
long WritingFloor(PieceWriter& w) {
  while (w.Record()) {
  }
  w.Finish();
  return w.records();
}

}  // namespace bench
