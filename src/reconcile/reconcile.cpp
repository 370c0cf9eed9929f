/*
 * Compares the vouchers of a database with those of Tally and reports where they part. Both kinds
 * of voucher are brought into one form, a BookVoucher, whose names are matched by key and whose
 * amounts are whole paise, debits negative. MonthlyBook keeps the database's vouchers packed in a
 * file, and ReadTallyVouchers brings back one month of them at a time. Within a month the
 * database's vouchers must reach the Reconciler before Tally's, since each of Tally's is looked up
 * among those waiting. Finish then hands out the lists and totals that PrintReconciliation writes.
 */
#include "reconcile/reconcile.h"

#include <algorithm>
#include <cstdlib>
#include <iomanip>
#include <tuple>

#include "import_check/amount.h"
#include "import_file/names.h"
#include "tally_link/reply_text.h"
#include "text/number_text.h"

namespace tally::reconcile {

using check::AmountInPaise;
using check::DayText;
using check::GroupedRupeesText;
using import_file::TallyNameKey;
using import_file::Voucher;
using import_file::WithoutReservedMarker;

namespace {

std::string NameKey(std::string_view name) { return TallyNameKey(WithoutReservedMarker(name)); }

// Where AmountInPaise gives no value the amount counts as 0: it adds nothing to a ledger and
// compares equal to a written zero.
std::int64_t Paise(std::string_view text) { return AmountInPaise(text).value_or(0); }

// A number as the two books may write it alike: "2.000", "2" and "+2.0"
// are "2". A text that does not start with a number stays as it is.
std::string NumberKey(std::string_view text) {
  std::string_view t = text;
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  bool negative = false;
  if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  // Digits are gathered as text, not converted, so a number of any length keeps its exact value.
  std::size_t i = 0;
  std::string whole, fraction;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) whole += t[i];
  if (i < t.size() && t[i] == '.')
    for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) fraction += t[i];
  // No digit was found, as in "-" or "Nos": the text goes back whole, with the blanks and sign
  // that t has already lost.
  if (whole.empty() && fraction.empty()) return std::string(text);
  // "007" loses two characters and becomes "7". For "000" the search finds nothing and gives npos,
  // which min cuts to the size, so all of it goes.
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
  // "50" becomes "5". For "000" the search gives npos, and npos + 1 wraps to 0, so the whole
  // fraction is erased and "2.000" ends as "2".
  fraction.erase(fraction.find_last_not_of('0') + 1);
  if (whole.empty()) whole = "0";
  std::string key = whole + (fraction.empty() ? "" : "." + fraction);
  // "-0.00" has become "0" by now and gets no sign, so it equals a plain zero.
  if (negative && key != "0") key.insert(0, "-");
  // What follows the number, such as a unit, is part of the key, so that 2 of one unit is not
  // taken for 2 of another.
  return key + "|" + NameKey(t.substr(i));
}

// A rate "12.50/Nos": its number and its unit.
std::string RateKey(std::string_view text) {
  // The parts are keyed apart, so "12.50/Nos" and "12.5/Nos" give the same key; a rate without a
  // slash is compared as a bare number.
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return NumberKey(text);
  return NumberKey(text.substr(0, slash)) + "/" + NameKey(text.substr(slash + 1));
}

// Blanks and line breaks as Tally gives them back: runs of them as one.
std::string NarrationKey(std::string_view text) { return CleanReplyText(text); }

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// The sign is turned into the letters: a negative amount is a debit, and zero is written as a
// credit.
std::string Side(std::int64_t paise) {
  return GroupedRupeesText(paise < 0 ? -paise : paise) + (paise < 0 ? " Dr" : " Cr");
}

// Lines on the same ledger are added up, so a book that splits -7500 paise into -5000 and -2500
// still agrees with one that does not. The first spelling of the name is the one shown.
void AddLedger(BookVoucher& v, std::string_view name, std::int64_t paise) {
  auto& l = v.ledgers[NameKey(name)];
  if (l.name.empty()) l.name = std::string(name);
  l.paise += paise;
}


ListedVoucher Listed(const BookVoucher& v) { return {v.Label(), v.party, v.Debits()}; }

// A voucher in one text: its fields, each ledger and each stock line, apart
// by two control characters that no XML text holds.
constexpr char kField = '\x1f', kRecord = '\x1e';

// Unpack reads the fields back by position alone, so a change in their order or number here needs
// the same change there.
std::string Pack(const BookVoucher& v) {
  std::string out;
  const auto field = [&out](std::string_view f) { out.append(f).push_back(kField); };
  for (const std::string* f : {&v.type, &v.number, &v.date, &v.party, &v.narration}) field(*f);
  // The ledgers are preceded by their count because nothing else marks where they end and the
  // stock lines begin.
  field(std::to_string(v.ledgers.size()));
  for (const auto& [key, l] : v.ledgers) {
    field(key);
    field(l.name);
    field(std::to_string(l.paise));
  }
  for (const auto& s : v.stock) {
    field(s.item);
    field(s.quantity);
    field(s.rate);
    field(std::to_string(s.paise));
  }
  out.push_back(kRecord);
  return out;
}

BookVoucher Unpack(std::string_view text) {
  // Takes the text up to the next separator and steps over it; with no separator left it takes all
  // the rest. A field that should be a number and is not makes std::stol or std::stoll throw.
  const auto next = [&text]() {
    const std::size_t at = text.find(kField);
    const std::string f(text.substr(0, at));
    text.remove_prefix(at == std::string_view::npos ? text.size() : at + 1);
    return f;
  };
  BookVoucher v;
  for (std::string* f : {&v.type, &v.number, &v.date, &v.party, &v.narration}) *f = next();
  for (long n = std::stol(next()); n > 0; --n) {
    std::string key = next();
    // The stored key is used as it is, so that NameKey need not be worked out again for each
    // ledger.
    auto& l = v.ledgers[std::move(key)];
    l.name = next();
    l.paise = std::stoll(next());
  }
  // Stock lines have no count: they run until the record mark. An item with an empty name starts
  // with the field separator, so it does not end the loop.
  while (!text.empty() && text.front() != kRecord) {
    BookVoucher::StockLine s;
    s.item = next();
    s.quantity = next();
    s.rate = next();
    s.paise = std::stoll(next());
    v.stock.push_back(std::move(s));
  }
  return v;
}

}  // namespace

// "202404" gives "Apr 2024". A text of another length, or with a month outside 1 to 12, comes back
// unchanged.
std::string MonthText(const std::string& yyyymm) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (yyyymm.size() != 6) return yyyymm;
  const int m = std::atoi(yyyymm.substr(4).c_str());
  if (m < 1 || m > 12) return yyyymm;
  return std::string(kMonths[m - 1]) + " " + yyyymm.substr(0, 4);
}

// Only a positive amount gets its sign here; zero and negative amounts stay as GroupedRupeesText
// writes them.
std::string SignedRupeesText(std::int64_t paise) { return (paise > 0 ? "+" : "") + GroupedRupeesText(paise); }

// "20240405" gives "05/04/24"; a text that is not 8 characters long comes back unchanged.
std::string ShortDayText(const std::string& d) {
  if (d.size() != 8) return d;
  return d.substr(6, 2) + "/" + d.substr(4, 2) + "/" + d.substr(2, 2);
}

std::string ListedVoucher::Text() const {
  return voucher + (party.empty() ? "" : ", " + party) + ", Rs " + GroupedRupeesText(paise);
}

// The total is positive although debits are held negative. It is taken after AddLedger has netted
// each ledger: -500 and +200 on one ledger count as 300.
std::int64_t BookVoucher::Debits() const {
  std::int64_t debits = 0;
  for (const auto& [key, l] : ledgers)
    if (l.paise < 0) debits -= l.paise;
  return debits;
}

std::string BookVoucher::Label() const {
  return (type.empty() ? std::string("(no type)") : type) + " " + (number.empty() ? "(no number)" : number) +
         " of " + (date.empty() ? "(no date)" : DayText(date));
}

BookVoucher BookVoucherOf(const Voucher& v) {
  BookVoucher b;
  b.type = WithoutReservedMarker(v.type);
  b.number = v.number;
  b.date = v.date;
  b.party = WithoutReservedMarker(v.party);
  b.narration = NarrationKey(v.narration);
  for (const auto& e : v.entries) {
    const std::string name = WithoutReservedMarker(e.name.value_or(""));
    // An entry without inventory is a plain ledger line. One with inventory becomes a stock line,
    // and its money reaches the ledgers through its allocations alone; adding its own amount as
    // well would count it twice.
    if (!e.inventory) {
      AddLedger(b, name, Paise(e.amount.value_or("")));
      continue;
    }
    b.stock.push_back({name, e.quantity, e.rate, Paise(e.amount.value_or(""))});
    for (const auto& a : e.allocations)
      AddLedger(b, WithoutReservedMarker(a.name.value_or("")), Paise(a.amount.value_or("")));
  }
  return b;
}

// Gives the same form as the overload above, stock money again going to the ledgers by allocation.
// The names are kept as Tally gives them, since NameKey drops the marker when they are compared.
BookVoucher BookVoucherOf(const TallyVoucher& v) {
  BookVoucher b;
  b.type = v.type;
  b.number = v.number;
  b.date = v.date;
  b.party = v.party;
  b.narration = NarrationKey(v.narration);
  for (const auto& l : v.ledgers) AddLedger(b, l.ledger, Paise(l.amount));
  for (const auto& s : v.stock) {
    b.stock.push_back({s.item, s.quantity, s.rate, Paise(s.amount)});
    for (const auto& a : s.allocations) AddLedger(b, a.ledger, Paise(a.amount));
  }
  return b;
}

// An empty result means the two agree. Type, number and date are not compared, because the
// Reconciler has already paired the vouchers by them. Names are compared by key but shown as each
// book writes them.
std::vector<FieldDifference> Differences(const BookVoucher& d, const BookVoucher& t) {
  std::vector<FieldDifference> out;
  if (NameKey(d.party) != NameKey(t.party)) out.push_back({"party", Quoted(d.party), Quoted(t.party)});
  // Compared directly, since BookVoucherOf has already put both through NarrationKey.
  if (d.narration != t.narration) out.push_back({"narration", Quoted(d.narration), Quoted(t.narration)});
  // Each ledger once, in the order of its name.
  std::set<std::string> keys;
  for (const auto& [k, l] : d.ledgers) keys.insert(k);
  for (const auto& [k, l] : t.ledgers) keys.insert(k);
  for (const auto& k : keys) {
    const auto a = d.ledgers.find(k), b = t.ledgers.find(k);
    const bool in_d = a != d.ledgers.end(), in_t = b != t.ledgers.end();
    // Presence counts as well as the amount: a ledger with 0 paise in one book and missing from
    // the other is reported, with "none" on the missing side.
    if (in_d && in_t && a->second.paise == b->second.paise) continue;
    out.push_back({"ledger " + Quoted(in_d ? a->second.name : b->second.name), in_d ? Side(a->second.paise) : "none",
                   in_t ? Side(b->second.paise) : "none"});
  }
  // The lines of an item in the order each book has them.
  std::map<std::string, std::pair<std::vector<const BookVoucher::StockLine*>, std::vector<const BookVoucher::StockLine*>>>
      items;
  // The map sorts by key, so the order in which items first appear, the database's before Tally's,
  // is kept here for the report.
  std::vector<std::string> order;
  for (const auto* side : {&d, &t})
    for (const auto& s : side->stock) {
      auto [it, added] = items.try_emplace(NameKey(s.item));
      if (added) order.push_back(it->first);
      (side == &d ? it->second.first : it->second.second).push_back(&s);
    }
  const auto line_text = [](const BookVoucher::StockLine* s) {
    return s == nullptr ? std::string("none") : s->quantity + " at " + s->rate + ", " + GroupedRupeesText(s->paise);
  };
  for (const auto& k : order) {
    const auto& [ds, ts] = items[k];
    for (std::size_t i = 0; i < std::max(ds.size(), ts.size()); ++i) {
      const auto* a = i < ds.size() ? ds[i] : nullptr;
      const auto* b = i < ts.size() ? ts[i] : nullptr;
      const std::string item =
          "item " + Quoted((a != nullptr ? a : b)->item) + (std::max(ds.size(), ts.size()) > 1 ? " line " + std::to_string(i + 1) : "");
      // A line that one book lacks is reported once, as a whole, and there is nothing to compare
      // field by field.
      if (a == nullptr || b == nullptr) {
        out.push_back({item, line_text(a), line_text(b)});
        continue;
      }
      // The keys decide and the original texts are shown, so "2.000" against "2" is no difference.
      if (NumberKey(a->quantity) != NumberKey(b->quantity)) out.push_back({item + " quantity", a->quantity, b->quantity});
      if (RateKey(a->rate) != RateKey(b->rate)) out.push_back({item + " rate", a->rate, b->rate});
      if (a->paise != b->paise)
        out.push_back({item + " amount", GroupedRupeesText(a->paise), GroupedRupeesText(b->paise)});
    }
  }
  return out;
}

// Vouchers between which Differences finds nothing get the same value, as both go by the same
// keys; equal values alone do not prove equality. Type, number and date are left out. std::hash
// promises the same result only within one run of the program, so the value is not one to store.
std::uint64_t Fingerprint(const BookVoucher& v) {
  std::string text = NameKey(v.party) + kField + v.narration + kField;
  for (const auto& [key, l] : v.ledgers) text += key + kField + std::to_string(l.paise) + kField;
  // The lines of each item in their order, the items in the order of their names.
  std::vector<std::pair<std::string, const BookVoucher::StockLine*>> lines;
  for (const auto& s : v.stock) lines.emplace_back(NameKey(s.item), &s);
  // Stable and by name only, so that lines of one item keep their order, which Differences also
  // heeds. Comparing whole pairs would order them by address.
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [key, s] : lines)
    text += kRecord + key + kField + NumberKey(s->quantity) + kField + RateKey(s->rate) + kField +
            std::to_string(s->paise);
  return std::hash<std::string>{}(text);
}

// The type is matched by name key, but number and date must be the same text: "7" and "007" are
// two vouchers.
Reconciler::Key Reconciler::KeyOf(const BookVoucher& v) { return {NameKey(v.type), v.number, v.date}; }

// Called for each voucher as it arrives, paired or not, so the totals cover both books in full.
void Reconciler::Count(const BookVoucher& v, bool database) {
  const std::int64_t debits = v.Debits();
  (database ? result_.database_vouchers : result_.tally_vouchers) += 1;
  (database ? result_.database_paise : result_.tally_paise) += debits;
  // The month is the first six characters of the date, "202404" for "20240405". The row shows the
  // type as the first voucher to open it spelled it.
  auto [it, added] = months_.try_emplace({v.date.substr(0, 6), NameKey(v.type)});
  MonthTotal& m = it->second;
  if (added) {
    m.month = v.date.substr(0, 6);
    m.type = v.type;
  }
  (database ? m.database_count : m.tally_count) += 1;
  (database ? m.database_paise : m.tally_paise) += debits;
  for (const auto& [key, l] : v.ledgers) {
    LedgerTotal& t = ledgers_[key];
    if (t.ledger.empty()) t.ledger = l.name;
    // A debit of -7500 is subtracted and so adds 7500: both columns hold positive sums.
    if (l.paise < 0) (database ? t.database_debit : t.tally_debit) -= l.paise;
    if (l.paise > 0) (database ? t.database_credit : t.tally_credit) += l.paise;
  }
}

void Reconciler::AddDatabase(BookVoucher v) {
  Count(v, true);
  waiting_.emplace(KeyOf(v), Pack(v));
}

// The database's vouchers of the same month must have been added before this; one that comes later
// is not seen, and Tally's is listed as missing from the database.
void Reconciler::AddTally(BookVoucher v) {
  Count(v, false);
  const auto it = waiting_.find(KeyOf(v));
  if (it == waiting_.end()) {
    result_.only_tally.push_back(Listed(v));
    return;
  }
  const BookVoucher mine = Unpack(it->second);
  std::vector<FieldDifference> fields = Differences(mine, v);
  if (!fields.empty()) result_.different.push_back({mine.Label(), std::move(fields)});
  // Once paired, a voucher stops waiting, so what remains at the month's end is what Tally lacks.
  waiting_.erase(it);
}

// Empties waiting_, which keeps no more than the current month in memory when months are read in
// turn. Date, type and number are set beside the listed text because Finish sorts by them.
void Reconciler::EndMonth() {
  for (auto it = waiting_.begin(); it != waiting_.end(); it = waiting_.erase(it)) {
    const BookVoucher v = Unpack(it->second);
    left_.push_back({v.date, v.type, v.number, Listed(v)});
  }
}

// To be called once, at the end: the result and the totals are moved out. The call to EndMonth
// does nothing if the last month was already closed.
Reconciliation Reconciler::Finish() {
  // What is left of the database's, in the order of type, date and number.
  EndMonth();
  // Date comes first, then type, then number. All are compared as text, which suits yyyymmdd dates
  // but puts number "10" before "9".
  std::stable_sort(left_.begin(), left_.end(), [](const Left& a, const Left& b) {
    return std::tie(a.date, a.type, a.number) < std::tie(b.date, b.type, b.number);
  });
  for (auto& l : left_) result_.only_database.push_back(std::move(l.listed));
  left_.clear();
  for (auto& [key, m] : months_) result_.months.push_back(std::move(m));
  for (auto& [key, l] : ledgers_) result_.ledgers.push_back(std::move(l));
  waiting_.clear();
  return std::move(result_);
}

// An existing file is emptied. Binary mode keeps the byte offsets true where text mode would
// change line ends. path_ has to be declared before out_, which opens it.
MonthlyBook::MonthlyBook(std::filesystem::path file)
    : path_(std::move(file)), out_(path_, std::ios::binary | std::ios::trunc) {
  if (!out_) throw std::runtime_error("cannot write " + path_.string());
}

void MonthlyBook::Add(const BookVoucher& v) {
  const std::string packed = Pack(v);
  out_.write(packed.data(), static_cast<std::streamsize>(packed.size()));
  if (!out_) throw std::runtime_error("cannot write " + path_.string());
  // Each record is remembered by offset and length: records of 120 and 80 bytes are noted as (0,
  // 120) and (120, 80), and size_ is then 200, where the next begins.
  months_[v.date.substr(0, 6)].emplace_back(size_, static_cast<std::uint32_t>(packed.size()));
  size_ += packed.size();
}

void MonthlyBook::Month(const std::string& yyyymm, Reconciler& into) {
  const auto it = months_.find(yyyymm);
  if (it == months_.end()) return;
  // The file is read through a second stream, which would not see what out_ still holds in its
  // buffer.
  out_.flush();
  std::ifstream in(path_, std::ios::binary);
  std::string packed;
  for (const auto& [at, size] : it->second) {
    packed.resize(size);
    in.seekg(static_cast<std::streamoff>(at));
    in.read(packed.data(), size);
    if (!in) throw std::runtime_error("cannot read back " + path_.string());
    into.AddDatabase(Unpack(packed));
  }
  // A month is handed over once; asking for it again adds nothing, just as for a month without
  // vouchers.
  months_.erase(it);
}

void ReadTallyVouchers(TallyLink& link, const std::string& company, const DateSpan& span,
                       const std::set<std::string>& types, MonthlyBook& database, Reconciler& into) {
  for (const DateSpan& month : CalendarMonths(span)) {
    // The month's database vouchers go in first, so that each of Tally's finds its partner
    // waiting. They are taken as stored: the filter by type below applies to Tally's alone.
    database.Month(month.from.substr(0, 6), into);
    ReadVoucherDetails(link, company, month, [&](TallyVoucher&& v) {
      // The set must hold types in the form NameKey gives, or nothing matches; an empty set lets
      // every type through.
      if (types.empty() || types.count(NameKey(v.type)) > 0) into.AddTally(BookVoucherOf(v));
    });
    into.EndMonth();
  }
}

namespace {

void PrintList(std::ostream& out, const char* heading, const std::vector<ListedVoucher>& list) {
  if (list.empty()) return;
  out << "\n" << heading << " (" << list.size() << "):\n";
  for (const auto& x : list) out << "  " << x.Text() << "\n";
}

// A table of columns, each as wide as its widest cell; the first columns
// to the left, the rest to the right.
void PrintTable(std::ostream& out, const std::vector<std::vector<std::string>>& rows, std::size_t left) {
  std::vector<std::size_t> width;
  for (const auto& row : rows)
    for (std::size_t i = 0; i < row.size(); ++i) {
      // Rows may differ in length: a column gets its width when the first row reaches it.
      if (width.size() <= i) width.push_back(0);
      width[i] = std::max(width[i], row[i].size());
    }
  for (const auto& row : rows) {
    std::string line = " ";
    for (std::size_t i = 0; i < row.size(); ++i) {
      line += " ";
      const std::string pad(width[i] - row[i].size(), ' ');
      line += i < left ? row[i] + pad : pad + row[i];
    }
    // Cuts the padding after the last cell, which would otherwise leave blanks at the line's end.
    line.erase(line.find_last_not_of(' ') + 1);
    out << line << "\n";
  }
}


}  // namespace

std::string VerdictText(const Reconciliation& r) {
  const std::string days = ShortDayText(r.span.from) + " to " + ShortDayText(r.span.to) + ", company " + r.company + ".";
  if (r.Agree())
    return "The books agree: " + CountText(r.database_vouchers) + (r.database_vouchers == 1 ? " voucher" : " vouchers") +
           ", Rs " + GroupedRupeesText(r.database_paise) + ", " + days;
  // Counts vouchers, not fields: one that differs in three fields adds 1.
  const std::size_t n = r.only_database.size() + r.only_tally.size() + r.different.size();
  std::string text = "The books differ: " + CountText(n) + (n == 1 ? " voucher" : " vouchers") + ", " + days;
  // Nothing at all from Tally points to a wrong company or period more than to missing vouchers,
  // so the reader is asked about that.
  if (r.tally_vouchers == 0 && r.database_vouchers > 0)
    text += "\nTally has no voucher of these types and days in \"" + r.company +
            "\": is it the company of these books and of this period?";
  return text;
}

void PrintReconciliation(std::ostream& out, const Reconciliation& r) {
  if (r.Agree()) {
    out << VerdictText(r) << "\n";
    return;
  }
  out << "Database: " << CountText(r.database_vouchers) << (r.database_vouchers == 1 ? " voucher" : " vouchers") << ", Rs "
      << GroupedRupeesText(r.database_paise) << "; Tally: " << CountText(r.tally_vouchers)
      << (r.tally_vouchers == 1 ? " voucher" : " vouchers") << ", Rs " << GroupedRupeesText(r.tally_paise) << ".\n";
  PrintList(out, "In the database, not in Tally", r.only_database);
  PrintList(out, "In Tally, not in the database", r.only_tally);
  if (!r.different.empty()) {
    out << "\nIn both, but different (" << r.different.size() << "):\n";
    for (const auto& d : r.different) {
      out << "  " << d.voucher << "\n";
      for (const auto& f : d.fields) out << "    " << f.field << ": database " << f.database << ", Tally " << f.tally << "\n";
    }
  }
  {
    out << "\nTotals by month and voucher type (vouchers, debits):\n";
    std::vector<std::vector<std::string>> rows = {{"Month", "Type", "Database", "", "Tally", "", "Difference"}};
    // Every month and type gets a row, equal or not; the difference is the database less Tally, so
    // a plus means the database has more.
    for (const auto& m : r.months)
      rows.push_back({MonthText(m.month), m.type, std::to_string(m.database_count), GroupedRupeesText(m.database_paise),
                      std::to_string(m.tally_count), GroupedRupeesText(m.tally_paise),
                      SignedRupeesText(m.database_paise - m.tally_paise)});
    PrintTable(out, rows, 2);
    // The ledgers whose debits or credits differ; the others agree.
    out << "\nLedgers whose totals differ:\n";
    rows = {{"Ledger", "Database Dr", "Database Cr", "Tally Dr", "Tally Cr", "Difference"}};
    // Debits and credits are compared apart, since 500 on both sides nets to the same as no entry
    // at all.
    for (const auto& l : r.ledgers)
      if (l.database_debit != l.tally_debit || l.database_credit != l.tally_credit)
        rows.push_back({l.ledger, GroupedRupeesText(l.database_debit), GroupedRupeesText(l.database_credit),
                      GroupedRupeesText(l.tally_debit), GroupedRupeesText(l.tally_credit), SignedRupeesText(l.Difference())});
    if (rows.size() > 1) PrintTable(out, rows, 1);
    // The heading is one of the rows, so rows.size() - 1 ledgers differ: with 40 ledgers and 4
    // rows, 37 of 40 agree.
    out << "  (" << r.ledgers.size() - (rows.size() - 1) << " of " << r.ledgers.size() << " ledgers agree)\n";
  }
  out << "\n" << VerdictText(r) << "\n";
}

}  // namespace tally::reconcile
