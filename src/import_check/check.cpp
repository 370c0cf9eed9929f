/*
 * Applies a set of rules to the masters and vouchers of import files and gathers the problems into
 * one report. Files come ready parsed, by path, or as bytes fed in pieces, and each way leads to
 * the same handlers of one shared state. What a master or voucher shows by itself is reported as
 * it passes, while names and party GSTINs are collected across the files and judged in Finish,
 * since a later file may settle them or add to them. A comparison with a company takes effect only
 * if it is made before Finish, which gives the report away and so comes last.
 */
#include "import_check/check.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <tuple>

#include "import_check/amount.h"
#include "import_check/gstin.h"
#include "text/number_read.h"

namespace tally::check {

using import_file::ImportEnvelope;
using import_file::ImportFile;
using import_file::ImportScanner;
using import_file::ImportSink;
using import_file::IsPredefined;
using import_file::KindWord;
using import_file::KindWordPlural;
using import_file::Master;
using import_file::MasterKind;
using import_file::MasterLabel;
using import_file::Reference;
using import_file::ScanImportFile;
using import_file::TallyNameKey;
using import_file::Voucher;
using import_file::VoucherLabel;

const char* KindHeading(ProblemKind kind) {
  switch (kind) {
    case ProblemKind::kUnbalanced: return "Vouchers that do not balance";
    case ProblemKind::kUnknownName: return "Names no master creates and Tally does not predefine";
    case ProblemKind::kSameName: return "Masters whose names Tally takes as one";
    case ProblemKind::kGstin: return "GSTINs that are not valid";
    case ProblemKind::kIncomplete: return "Empty names and incomplete vouchers";
    case ProblemKind::kInCompany: return "Masters already in the company";
    case ProblemKind::kInTally: return "Vouchers already in Tally";
  }
  return "";
}

std::string KindCount(ProblemKind kind, std::size_t count) {
  const bool one = count == 1;
  std::string what;
  switch (kind) {
    case ProblemKind::kUnbalanced:
      what = one ? "voucher that does not balance" : "vouchers that do not balance";
      break;
    case ProblemKind::kUnknownName:
      what = one ? "name no master creates and Tally does not predefine"
                 : "names no master creates and Tally does not predefine";
      break;
    case ProblemKind::kSameName:
      what = one ? "set of masters whose names Tally takes as one"
                 : "sets of masters whose names Tally takes as one";
      break;
    case ProblemKind::kGstin: what = one ? "GSTIN that is not valid" : "GSTINs that are not valid"; break;
    case ProblemKind::kIncomplete:
      what = one ? "empty name or incomplete voucher" : "empty names or incomplete vouchers";
      break;
    case ProblemKind::kInCompany:
      what = one ? "master already in the company" : "masters already in the company";
      break;
    case ProblemKind::kInTally: what = one ? "voucher already in Tally" : "vouchers already in Tally"; break;
  }
  return std::to_string(count) + " " + what;
}

// Sums the counts, not the problems listed, so those past the kProblemsKept of a kind are
// included.
std::size_t CheckReport::Total() const {
  std::size_t n = 0;
  for (const std::size_t c : counts) n += c;
  return n;
}

namespace {

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

std::string Plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// A place in one of the files: its name (without a folder) and a line.
struct Place {
  std::string file;
  int line;
  std::string Text() const { return file + " line " + std::to_string(line); }
};

// "Master.xml lines 35, 45 and 123".
std::string PlacesText(const std::vector<Place>& places) {
  const bool one_file = std::all_of(places.begin(), places.end(),
                                    [&](const Place& p) { return p.file == places[0].file; });
  std::string out;
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (i > 0) out += (i + 1 == places.size()) ? " and " : ", ";
    if (!one_file) {
      out += places[i].Text();
    } else if (i == 0) {
      out += places[0].file + (places.size() > 1 ? " lines " : " line ") + std::to_string(places[0].line);
    } else {
      out += std::to_string(places[i].line);
    }
  }
  return out;
}

bool IsDate(const std::string& d) {
  if (d.size() != 8 || !std::all_of(d.begin(), d.end(), IsDigit))
    return false;
  const int y = std::stoi(d.substr(0, 4)), m = std::stoi(d.substr(4, 2)), day = std::stoi(d.substr(6, 2));
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested before it indexes kDays, where February has 29 days; the last line takes
  // that day back outside leap years: 20230229 and 19000229 fail, 20000229 passes.
  if (m < 1 || m > 12 || day < 1 || day > kDays[m - 1]) return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return !(m == 2 && day == 29 && !leap);
}

std::string FilesLine(const std::filesystem::path& path, std::size_t masters, std::size_t vouchers) {
  return path.string() + " (" + Plural(masters, "master", "masters") + ", " +
         Plural(vouchers, "voucher", "vouchers") + ")";
}

}  // namespace

// The rules, applied as the masters and vouchers come: what a master or a
// voucher shows on its own is reported at once; what needs all the files
// (names created and named, names Tally takes as one, a party's GSTIN in
// many vouchers) is gathered by name and reported at the end.
struct Check::State {
  Rules rules;
  ProblemListener* listener = nullptr;
  CheckReport report;
  std::string file;                // the name of the file being read, for places
  std::vector<std::string> files;  // the names of the files read, for the places kept
  std::vector<Problem> found[kProblemKinds];

  // Names that masters create, by kind.
  std::map<MasterKind, std::set<std::string>> known;

  // Every name that is named, once, with who names it.
  struct Named {
    MasterKind kind;
    std::string name;
    std::set<std::string> roles;
    std::size_t masters = 0;
    std::vector<std::string> first_masters;  // the first three
    std::size_t vouchers = 0;
    std::string first_voucher;
    std::size_t last_voucher = 0;  // the number of the last voucher that named it, counted from 1
    const std::string* last_role = nullptr;  // in roles

    void AddRole(const std::string& role) {
      if (last_role == nullptr || *last_role != role) last_role = &*roles.insert(role).first;
    }
  };
  std::vector<Named> named;
  std::map<std::pair<MasterKind, std::string>, std::size_t> named_index;

  // Masters of one element by the name Tally compares, with the order of
  // the first of each name. What is kept of every master a file creates is
  // this much: its place and its name.
  struct SameMaster {
    std::uint32_t file;  // in files
    int line;
    std::string name;
  };
  struct Same {
    // Taken from same_names at the first master of the name. The maps run by key, so SameNames
    // sorts by this to report in the order of reading.
    std::size_t order = 0;
    SameMaster first;
    std::vector<SameMaster> more;
  };
  struct SameOfElement {
    MasterKind kind;
    std::map<std::string, Same> by_name;
  };
  std::map<std::string, SameOfElement> same;  // by element
  std::size_t same_names = 0;

  // A party's bad GSTIN, once per party and GSTIN.
  struct PartyGstin {
    std::string subject, gstin, why, party;
    std::size_t vouchers = 0;
  };
  std::vector<PartyGstin> party_gstins;
  std::map<std::pair<std::string, std::string>, std::size_t> party_gstin_index;

  // For the comparison with a company: the masters the files create and
  // the vouchers they book, each with its subject; the days of the vouchers.
  std::vector<std::tuple<MasterKind, std::string, std::string>> creating;
  std::vector<std::pair<VoucherKey, std::string>> booking;
  std::optional<DateSpan> span;
  std::optional<CompanyBooks> books;

  // The way by which a problem enters the report. The listener hears of each one and the count
  // takes each one, but only the first kProblemsKept of a kind are stored. The listener is called
  // first, because p may be moved away below.
  void Add(ProblemKind kind, std::string subject, std::string detail) {
    const auto k = static_cast<std::size_t>(kind);
    Problem p{kind, std::move(subject), std::move(detail)};
    if (listener != nullptr) listener->OnProblem(p);
    if (report.counts[k]++ < kProblemsKept) found[k].push_back(std::move(p));
  }

  // Has to run before the first master of a file: the places are written with file, and OnMaster
  // stores files.size() - 1 as the file's number.
  void StartFile(std::string name) {
    file = name;
    files.push_back(std::move(name));
  }

  // Finds the entry of a name or makes it, under the spelling met first. The reference points into
  // a vector that a later call may grow, so callers finish with it before they ask for the next
  // name.
  Named& NamedEntry(const Reference& r) {
    const auto key = std::make_pair(r.kind, TallyNameKey(r.name.text));
    auto [it, fresh] = named_index.try_emplace(key, named.size());
    if (fresh) named.push_back({r.kind, r.name.text, {}, 0, {}, 0, {}, 0, nullptr});
    Named& n = named[it->second];
    // A mark kept among the roles: NamesKnown passes over the names that have it, so it does not
    // appear in a message as a role.
    if (r.name.reserved) n.roles.insert("reserved");
    return n;
  }

  std::string Subject(const Master& m) const { return MasterLabel(m) + " (" + Place{file, m.line}.Text() + ")"; }
  std::string Subject(const Voucher& v) const { return VoucherLabel(v) + " (" + Place{file, v.line}.Text() + ")"; }

  void OnMaster(const Master& m) {
    ++report.masters;
    const bool unnamed = Trimmed(m.name.text).empty();
    if (rules.names_known) known[m.kind].insert(TallyNameKey(m.name.text));
    if (rules.company && m.creates && !unnamed && m.kind != MasterKind::kOther)
      creating.emplace_back(m.kind, m.name.text, Subject(m));
    if (rules.names_known)
      for (const auto& r : m.references) {
        Named& n = NamedEntry(r);
        n.AddRole(r.role);
        // The count goes on past three while the texts stop there; NamesKnown writes the rest as a
        // number, so 5 gives "and 2 more".
        if (n.masters++ < 3) n.first_masters.push_back(Subject(m));
      }
    if (rules.same_names && m.creates && !unnamed) {
      SameMaster here{static_cast<std::uint32_t>(files.size() - 1), m.line, m.name.text};
      // Names are compared within one element only, so masters of two elements may share a name
      // without a problem.
      auto& names = same.try_emplace(m.element, SameOfElement{m.kind, {}}).first->second.by_name;
      auto [it, fresh] = names.try_emplace(TallyNameKey(m.name.text));
      if (fresh) {
        it->second = {same_names++, std::move(here), {}};
      } else {
        it->second.more.push_back(std::move(here));
      }
    }
    if (rules.gstins)
      for (const auto& g : m.gstins)
        if (const auto why = GstinProblem(g)) Add(ProblemKind::kGstin, Subject(m), "the GSTIN " + Quoted(g) + " " + *why);
    if (rules.complete && m.creates && unnamed) Add(ProblemKind::kIncomplete, Subject(m), "has no name");
  }

  // The voucher is counted first, even one that only deletes or cancels: the count serves the
  // file's line in the report and, in last_voucher, as the number of the voucher.
  void OnVoucher(const Voucher& v) {
    ++report.vouchers;
    // A delete or a cancellation names the voucher and holds no more; an
    // alteration holds it whole, and alters the company's own.
    if (!v.creates && !v.alters) return;
    if (IsDate(v.date)) Widen(span, v.date);
    // An alteration is left out, since the voucher it alters is expected to be in the company.
    if (rules.company && v.creates)
      if (auto key = KeyOf(v)) booking.emplace_back(std::move(*key), Subject(v));
    if (rules.balance) Balance(v);
    if (rules.names_known) {
      for (const auto& r : v.references) {
        Named& n = NamedEntry(r);
        // Comes before the test below, so that a voucher naming one name in two roles leaves both
        // roles though it counts once.
        n.AddRole(r.role);
        // Each voucher once, however often it names the name.
        if (n.last_voucher == report.vouchers) continue;
        n.last_voucher = report.vouchers;
        if (n.vouchers++ == 0) n.first_voucher = VoucherLabel(v) + " at " + Place{file, r.line}.Text();
      }
    }
    if (rules.gstins)
      for (const auto& g : v.gstins) {
        const auto why = GstinProblem(g);
        if (!why) continue;
        // The party goes in by the name Tally compares but the GSTIN as written, so two spellings
        // of a bad GSTIN are two problems.
        auto [it, fresh] = party_gstin_index.try_emplace({TallyNameKey(v.party), g}, party_gstins.size());
        if (fresh) party_gstins.push_back({Subject(v), g, *why, v.party, 0});
        ++party_gstins[it->second].vouchers;
      }
    if (rules.complete) Complete(v);
  }

  // What Tally must be told of the file as a whole: what it imports, and the
  // company the request is for.
  void OnEnvelope(const ImportEnvelope& e) {
    if (!rules.complete) return;
    const std::string subject = "the envelope (" + Place{file, e.report_line}.Text() + ")";
    if (const std::string missing = e.MissingReport(); !missing.empty())
      Add(ProblemKind::kIncomplete, subject, missing + ": Tally refuses it, and send does not send it");
    if (!e.no_company_place.empty())
      Add(ProblemKind::kIncomplete, subject, e.no_company_place + ": send does not send it");
  }

  // Adds up the entries in whole paise and compares with no tolerance. Negative amounts are
  // debits: -118.00, 100.00 and 18.00 give 11800 on each side and pass; with 17.50 as the last,
  // the message ends "debits exceed credits by 0.50". A voucher without entries is left to
  // Complete.
  void Balance(const Voucher& v) {
    if (v.entries.empty()) return;
    std::int64_t debits = 0, credits = 0;
    std::size_t without_amount = 0;
    std::string detail;
    for (const auto& e : v.entries) {
      if (!e.amount || Trimmed(*e.amount).empty()) {
        ++without_amount;
        continue;
      }
      const auto paise = AmountInPaise(*e.amount);
      if (!paise) {
        detail += (detail.empty() ? "" : "; ") + std::string("the amount ") + Quoted(*e.amount) + " at line " +
                  std::to_string(e.line) + " is not a number";
      } else if (*paise < 0) {
        debits -= *paise;
      } else {
        credits += *paise;
      }
    }
    // When an amount could not be read the sums lack it and their difference would mean nothing,
    // so then the unreadable amounts are named instead.
    if (detail.empty() && debits != credits) {
      const std::int64_t diff = debits - credits;
      detail = "debits " + RupeesText(debits) + ", credits " + RupeesText(credits) + ": " +
               (diff > 0 ? "debits exceed credits by " : "credits exceed debits by ") + RupeesText(std::llabs(diff));
    }
    if (detail.empty()) return;
    // Added only to a problem already found; an entry without an amount does not make one here.
    if (without_amount > 0) detail += "; " + Plural(without_amount, "entry has", "entries have") + " no amount";
    Add(ProblemKind::kUnbalanced, Subject(v), detail);
  }

  // Joins everything amiss into one problem, so a voucher adds at most one to the count from here:
  // no date and no entries give "has no date; has no entries".
  void Complete(const Voucher& v) {
    std::vector<std::string> what;
    if (v.date.empty()) {
      what.push_back("has no date");
    } else if (!IsDate(v.date)) {
      what.push_back("has the date " + Quoted(v.date) + ", which is not a yyyymmdd date");
    }
    if (v.entries.empty()) what.push_back("has no entries");
    for (const auto& e : v.entries)
      if (!e.name)
        what.push_back(std::string("has ") +
                       (e.inventory ? "an inventory entry without a stock item" : "a ledger entry without a ledger") +
                       " (line " + std::to_string(e.line) + ")");
    for (const int line : v.empty_name_lines)
      what.push_back("names an empty ledger or stock item (line " + std::to_string(line) + ")");
    if (what.empty()) return;
    std::string detail;
    for (const auto& w : what) detail += (detail.empty() ? "" : "; ") + w;
    Add(ProblemKind::kIncomplete, Subject(v), detail);
  }

  // After comparing with a company: which company has not the name.
  std::string InCompany(MasterKind kind) const {
    return ", and \"" + books->company + "\" in Tally has no " + KindWord(kind) + " of that name";
  }

  // Runs after the last file, since the master that creates a name may come later than what names
  // it. A name is passed over as soon as one source has it: the reserved mark, the predefined
  // names, the masters of the files or the company's books.
  void NamesKnown() {
    for (const auto& x : named) {
      // A name written with Tally's reserved marker is one of Tally's own.
      if (x.roles.count("reserved") > 0 || IsPredefined(x.kind, x.name) ||
          known[x.kind].count(TallyNameKey(x.name)) > 0 || (books && books->HasMaster(x.kind, x.name)))
        continue;
      const std::string subject = std::string(KindWord(x.kind)) + " " + Quoted(x.name);
      std::string detail;
      // Masters go first: a name that both masters and vouchers use is described by its masters
      // alone.
      if (x.masters > 0) {
        // The roles are a sorted set, so this is the first in that order, not the first met.
        detail = "the " + *x.roles.begin() + " of " + Plural(x.masters, "master", "masters") + " (";
        for (std::size_t i = 0; i < x.first_masters.size(); ++i) detail += (i > 0 ? ", " : "") + x.first_masters[i];
        if (x.masters > 3) detail += " and " + std::to_string(x.masters - 3) + " more";
        detail += "); no master creates it";
        if (books)
          detail += InCompany(x.kind);
        else
          detail += x.kind == MasterKind::kGroup ? " and it is not one of Tally's predefined groups"
                                                 : " and Tally has none of its own";
      } else if (x.roles.count("bill sundry") > 0) {
        detail = "the ledger of a bill sundry (tax or charge) in " +
                 (x.vouchers == 1 ? x.first_voucher
                                  : std::to_string(x.vouchers) + " invoices (first: " + x.first_voucher + ")") +
                 "; bill sundry ledgers are not in the master file: create it in Tally before the import";
      } else {
        detail = "named by " +
                 (x.vouchers == 1 ? x.first_voucher
                                  : std::to_string(x.vouchers) + " vouchers (first: " + x.first_voucher + ")") +
                 "; no master creates it";
        if (books)
          detail += InCompany(x.kind);
        else if (x.kind == MasterKind::kLedger)
          detail += " and Tally has no such ledger of its own";
      }
      Add(ProblemKind::kUnknownName, subject, detail);
    }
  }

  // Reports the masters of one element that share a compared name as a single problem, the sets in
  // the order in which the first master of each was read.
  void SameNames() {
    struct Set {
      const std::string* element;
      MasterKind kind;
      const Same* same;
    };
    std::vector<Set> sets;
    for (const auto& [element, of_element] : same)
      for (const auto& [key, names] : of_element.by_name)
        if (!names.more.empty()) sets.push_back({&element, of_element.kind, &names});
    std::sort(sets.begin(), sets.end(), [](const Set& a, const Set& b) { return a.same->order < b.same->order; });
    for (const Set& s : sets) {
      const Same& set = *s.same;
      std::string subject = s.kind == MasterKind::kOther ? *s.element + " masters" : KindWordPlural(s.kind);
      std::vector<Place> places;
      // Runs once more than there are entries in more: round 0 takes first, round i takes more[i -
      // 1]. With two in more there are three places, and the text says "not 3".
      for (std::size_t i = 0; i <= set.more.size(); ++i) {
        const SameMaster& m = i == 0 ? set.first : set.more[i - 1];
        subject += (i == 0 ? " " : ", ") + Quoted(m.name);
        places.push_back({files[m.file], m.line});
      }
      Add(ProblemKind::kSameName, subject,
          "Tally takes these names as one, so they make one master, not " + std::to_string(places.size()) +
              " (" + PlacesText(places) + ")");
    }
  }

  // Needs books to be set. Masters are reported once per kind and compared name, however many
  // times the files create them; vouchers are reported one by one, as each would be booked again.
  void InCompany() {
    const std::string in = "\"" + books->company + "\"";
    std::set<std::pair<MasterKind, std::string>> told;
    for (const auto& [kind, name, subject] : creating)
      if (books->HasMaster(kind, name) && told.insert({kind, TallyNameKey(name)}).second)
        Add(ProblemKind::kInCompany, subject, "already in the company " + in + " (as Tally compares names)");
    for (const auto& [key, subject] : booking)
      if (books->HasVoucher(key))
        Add(ProblemKind::kInTally, subject,
            "already in Tally (" + in + ", same type, number and date): sending it again books it twice");
  }

  // Waits for the end because the number of vouchers is known only then: a count of 4 includes the
  // voucher in the subject, so the text adds "the same in 3 more vouchers".
  void PartyGstins() {
    for (const auto& g : party_gstins) {
      std::string detail = "the party's GSTIN " + Quoted(g.gstin) + " " + g.why;
      if (g.vouchers > 1)
        detail += "; the same in " + Plural(g.vouchers - 1, "more voucher", "more vouchers") + " of " + Quoted(g.party);
      Add(ProblemKind::kGstin, g.subject, detail);
    }
  }
};


// Merges the two lists of a parsed file by message, so the rules meet masters and vouchers in one
// sequence: masters at messages 1 and 4 and a voucher at 2 are taken as 1, 2, 4. On a tie the
// master goes first.
void Check::Add(const ImportFile& file) {
  State& s = *s_;
  s.StartFile(file.path.filename().string());
  const std::size_t masters = s.report.masters, vouchers = s.report.vouchers;
  // In the order of the file, as a scan hands them on.
  std::size_t m = 0, v = 0;
  while (m < file.masters.size() || v < file.vouchers.size()) {
    if (v == file.vouchers.size() ||
        (m < file.masters.size() && file.masters[m].message <= file.vouchers[v].message)) {
      s.OnMaster(file.masters[m++]);
    } else {
      s.OnVoucher(file.vouchers[v++]);
    }
  }
  s.OnEnvelope(file.envelope);
  s.report.files.push_back(FilesLine(file.path, s.report.masters - masters, s.report.vouchers - vouchers));
}

// Hands the masters and vouchers of a file read to the rules.
struct Check::Reading final : ImportSink {
  // Names the file for the places and notes the counts so far, so it has to be made when the
  // file's turn comes, before its first master is handed on.
  Reading(State& state, const std::filesystem::path& file)
      : s(state), path(file), masters(state.report.masters), vouchers(state.report.vouchers) {
    s.StartFile(file.filename().string());
  }
  void OnMaster(Master&& m) override { s.OnMaster(m); }
  void OnVoucher(Voucher&& v) override { s.OnVoucher(v); }
  void OnEnvelope(const ImportEnvelope& e) override { s.OnEnvelope(e); }
  // The file's line in the report, once it has been read to its end.
  void End() {
    s.report.files.push_back(FilesLine(path, s.report.masters - masters, s.report.vouchers - vouchers));
  }

  State& s;
  std::filesystem::path path;
  std::size_t masters, vouchers;  // of the files before it
};

void Check::Scan(const std::filesystem::path& path) {
  Reading reading(*s_, path);
  ScanImportFile(path, reading);
  // If the scan throws, this is not reached and the report gets no line for the file, though what
  // was handed on until then stays counted.
  reading.End();
}

struct Check::Written {
  Written(State& s, const std::filesystem::path& path) : reading(s, path), scanner(path, reading) {}
  // Declared before scanner, because members are built in this order and the scanner is given the
  // reading; it is also destroyed after the scanner.
  Reading reading;
  ImportScanner scanner;
};

Check::Check(Rules rules, ProblemListener* listener) : s_(std::make_unique<State>()) {
  s_->rules = rules;
  s_->listener = listener;
}
// Defined here, where State and Written are complete types, as deleting them through a unique_ptr
// requires.
Check::~Check() = default;

// Makes this the current file at once. An Add or Scan before the matching Close would put its own
// file name into the places of what is fed afterwards, and its masters and vouchers into this
// file's counts.
void Check::Open(const std::filesystem::path& path) { written_ = std::make_unique<Written>(*s_, path); }

// Needs an Open before it, as does Close; written_ is null until then and again after Close.
void Check::Feed(std::string_view bytes) { written_->scanner.Feed(bytes); }

void Check::Close() {
  // The scanner finishes before End, so that anything it still hands on is in the file's counts;
  // the reset comes last, as both calls use the object.
  written_->scanner.Finish();
  written_->reading.End();
  written_.reset();
}

std::optional<DateSpan> Check::VoucherSpan() const { return s_->span; }

// Copies the books, which are consulted only in Finish. The company rule has to be on while the
// files are read, or creating and booking stay empty and only the check of unknown names makes use
// of the books.
void Check::Compare(const CompanyBooks& books) {
  s_->books = books;
  s_->report.company = "Compared with \"" + books.company + "\" in Tally: " + books.Summary();
  s_->report.company_name = books.company;
}

// Runs the rules that had to wait for all the files, then lists the stored problems by the value
// of their kind, whatever the order they were found in. The listener hears the problems added here
// in the order of the calls below. The report is moved out, so this is called once.
CheckReport Check::Finish() {
  State& s = *s_;
  if (s.rules.names_known) s.NamesKnown();
  if (s.books) s.InCompany();
  if (s.rules.same_names) s.SameNames();
  if (s.rules.gstins) s.PartyGstins();
  for (auto& kind : s.found)
    for (auto& p : kind) s.report.problems.push_back(std::move(p));
  return std::move(s.report);
}

// Puts all the files through one Check, so a name created in one counts for the others; no company
// is compared.
CheckReport CheckImportFiles(const std::vector<const ImportFile*>& files, Rules rules) {
  Check check(rules);
  for (const auto* f : files) check.Add(*f);
  return check.Finish();
}

}  // namespace tally::check
