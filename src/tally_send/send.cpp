#include "tally_send/send.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "tally_send/company_read.h"
#include "tally_link/collection.h"
#include "tally_link/voucher_details.h"
#include "text/ascii.h"

namespace tally::sending {

using check::CompanyBooks;
using check::KeyOf;
using check::VoucherKey;
using import_file::FileMessage;
using import_file::ImportEnvelope;
using import_file::MasterKind;
using import_file::MasterLabel;
using import_file::MessageBatches;
using import_file::NotAnImportFile;
using import_file::Voucher;
using import_file::VoucherLabel;
using reconcile::BookVoucherOf;
using reconcile::Differences;
using reconcile::FieldDifference;
using reconcile::Fingerprint;

namespace {

// How many of the messages left out are named.
constexpr std::size_t kAlreadyListed = 20;

// The company's own copies of its vouchers of the file's days, by key: the
// fingerprint of each (their fields are read again for those named).
using TallyCopies = std::map<VoucherKey, std::vector<std::uint64_t>>;

bool IsWordChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether the text holds the name as a whole: not as a piece of a longer
// word or number ("INV/1" is not in "INV/10").
bool Mentions(const std::string& lower_text, const std::string& name) {
  const std::string n = AsciiLower(name);
  if (n.find_first_not_of(' ') == std::string::npos) return false;
  for (std::size_t pos = lower_text.find(n); pos != std::string::npos;
       pos = lower_text.find(n, pos + 1)) {
    const bool starts = pos == 0 || !IsWordChar(lower_text[pos - 1]) || !IsWordChar(n.front());
    const std::size_t end = pos + n.size();
    const bool ends = end == lower_text.size() || !IsWordChar(lower_text[end]) || !IsWordChar(n.back());
    if (starts && ends) return true;
  }
  return false;
}

// What each message of the file is, and the names it uses.
struct MessageInfo {
  std::string label;               // with its place in the file
  std::string identity;            // the voucher number or master name
  std::vector<std::string> names;  // the ledgers, items, groups and units it names
};

std::vector<MessageInfo> Describe(const std::vector<FileMessage>& batch, const std::string& file) {
  std::vector<MessageInfo> info(batch.size());
  const auto place = [&](int line) { return " (" + file + " line " + std::to_string(line) + ")"; };
  for (std::size_t n = 0; n < batch.size(); ++n) {
    auto& i = info[n];
    for (const auto& v : batch[n].vouchers) {
      if (!i.label.empty()) i.label += ", ";
      i.label += VoucherLabel(v) + place(v.line);
      if (i.identity.empty()) i.identity = v.number;
      for (const auto& r : v.references) i.names.push_back(r.name.text);
    }
    for (const auto& m : batch[n].masters) {
      if (!i.label.empty()) i.label += ", ";
      i.label += MasterLabel(m) + place(m.line);
      if (i.identity.empty()) i.identity = m.name.text;
      for (const auto& r : m.references) i.names.push_back(r.name.text);
    }
  }
  return info;
}

std::string OneOf(const std::vector<std::size_t>& picks, const std::vector<MessageInfo>& info,
                  const char* why) {
  if (picks.size() == 1) return info[picks[0]].label;
  std::string out = std::string("one of the ") + std::to_string(picks.size()) + " messages " + why + ": ";
  for (std::size_t i = 0; i < picks.size() && i < 3; ++i)
    out += (i > 0 ? ", " : "") + info[picks[i]].label;
  if (picks.size() > 3) out += " and " + std::to_string(picks.size() - 3) + " more";
  return out;
}

// Which message of the batch a LINEERROR concerns, as far as its words
// tell: the only message of the batch; else the messages whose voucher
// number or master name the words hold; else those that name a master the
// words name; else the batch as a whole.
std::string Concerns(const std::string& words, const BatchResult& b,
                     const std::vector<MessageInfo>& info, const std::string& batch_place) {
  if (b.count == 1) return info[0].label;
  const std::string text = AsciiLower(words);
  std::vector<std::size_t> own, uses;
  for (std::size_t i = 0; i < b.count; ++i) {
    if (!info[i].identity.empty() && Mentions(text, info[i].identity)) own.push_back(i);
    if (std::any_of(info[i].names.begin(), info[i].names.end(),
                    [&](const std::string& n) { return Mentions(text, n); }))
      uses.push_back(i);
  }
  if (!own.empty()) return OneOf(own, info, "whose number or name Tally gives");
  if (!uses.empty()) return OneOf(uses, info, "that name what Tally names");
  return "one of the " + std::to_string(b.count) + " messages of batch " + std::to_string(b.number) +
         " (" + batch_place + "); Tally's words do not say which";
}

// One voucher or master of a batch, as the read-back tells of it.
struct Item {
  std::string label;               // with its place in the file
  std::string identity;            // the voucher number or master name
  std::vector<std::string> names;  // what it names
  std::optional<VoucherKey> key;   // of a voucher that has a number
  bool voucher = false;
  MasterKind kind = MasterKind::kOther;
  std::string name;                // of a master
};

std::vector<Item> Items(const std::vector<FileMessage>& batch, const std::string& file) {
  std::vector<Item> items;
  const auto place = [&](int line) { return " (" + file + " line " + std::to_string(line) + ")"; };
  for (const auto& m : batch) {
    for (const auto& v : m.vouchers) {
      if (!v.creates) continue;
      Item i{VoucherLabel(v) + place(v.line), v.number, {}, KeyOf(v), true, MasterKind::kOther, {}};
      for (const auto& r : v.references) i.names.push_back(r.name.text);
      items.push_back(std::move(i));
    }
    for (const auto& ms : m.masters) {
      if (!ms.creates || ms.kind == MasterKind::kOther) continue;
      items.push_back({MasterLabel(ms) + place(ms.line), ms.name.text, {}, std::nullopt, false, ms.kind, ms.name.text});
    }
  }
  return items;
}

// Whether the company has all that the message books and creates.
bool InCompany(const FileMessage& m, const CompanyBooks& books) {
  if (m.vouchers.empty() && m.masters.empty()) return false;
  for (const auto& v : m.vouchers) {
    const auto key = KeyOf(v);
    if (!v.creates || !key || !books.HasVoucher(*key)) return false;
  }
  for (const auto& ms : m.masters)
    if (!ms.creates || ms.kind == MasterKind::kOther || !books.HasMaster(ms.kind, ms.name.text)) return false;
  return true;
}

std::string Label(const FileMessage& m, const std::string& file) {
  std::string label;
  for (const auto& i : Items({m}, file)) label += (label.empty() ? "" : ", ") + i.label;
  return label.empty() ? "message " + std::to_string(m.index + 1) : label;
}

// What the company has now of the batch's vouchers and masters, against
// what it had before the batch was sent.
ReadBack ReadBackBatch(TallyLink& link, const std::string& company, const std::vector<Item>& items,
                       const CompanyBooks& before) {
  ReadBack rb;
  std::optional<DateSpan> span;
  std::set<MasterKind> kinds;
  for (const auto& i : items) {
    if (i.key) Widen(span, i.key->date);
    if (!i.voucher) kinds.insert(i.kind);
  }
  CompanyBooks now;
  try {
    if (span) now.vouchers = ReadCompanyVouchers(link, company, *span);
    for (const MasterKind k : kinds) now.masters[k] = ReadCompanyMasters(link, company, k);
  } catch (const HttpError& e) {
    rb.failure = std::string("Tally could not be read back: ") + e.what();
    return rb;
  } catch (const TallyRefusal& e) {
    rb.failure = std::string("Tally could not be read back: ") + e.what();
    return rb;
  }
  rb.done = true;
  std::map<VoucherKey, std::size_t> seen;  // a voucher the batch holds twice is booked twice
  for (const auto& i : items) {
    if (i.voucher && !i.key) {
      rb.unknown.push_back(i.label);
    } else if (i.voucher) {
      const std::size_t n = ++seen[*i.key];
      (now.Vouchers(*i.key) >= before.Vouchers(*i.key) + n ? rb.booked : rb.not_booked).push_back(i.label);
    } else {
      (now.HasMaster(i.kind, i.name) ? rb.booked : rb.not_booked).push_back(i.label);
    }
  }
  return rb;
}

// Tally's words for each thing of the batch that was not booked: in order
// when its reply has one LINEERROR for each, else the words that name it.
std::vector<Rejection> NamedRejections(const std::vector<std::string>& line_errors, const std::vector<Item>& items,
                                       const ReadBack& rb) {
  std::vector<Rejection> out;
  const bool one_each = line_errors.size() == rb.not_booked.size();
  for (std::size_t n = 0; n < rb.not_booked.size(); ++n) {
    std::string words;
    if (one_each) {
      words = line_errors[n];
    } else {
      const auto item = std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.label == rb.not_booked[n]; });
      for (const auto& e : line_errors) {
        const std::string text = AsciiLower(e);
        if (item != items.end() &&
            ((!item->identity.empty() && Mentions(text, item->identity)) ||
             std::any_of(item->names.begin(), item->names.end(), [&](const std::string& x) { return Mentions(text, x); }))) {
          words = e;
          break;
        }
      }
      if (words.empty()) words = "(Tally's reply does not say why)";
    }
    out.push_back({words, rb.not_booked[n]});
  }
  return out;
}

// What the company has of the file before anything is sent; nothing, with
// the report's failure said, when Tally cannot be read.
std::optional<CompanyBooks> ReadCompanyBefore(TallyLink& link, const MessageBatches& file,
                                              const SendSettings& settings, SendReport& report,
                                              TallyCopies& copies) {
  const std::string in = settings.company.empty() ? "the company active in Tally" : "\"" + settings.company + "\"";
  CompanyBooks books;
  books.company = settings.company;
  try {
    if (file.creates_masters())
      for (const MasterKind k : {MasterKind::kGroup, MasterKind::kLedger, MasterKind::kUnit, MasterKind::kStockGroup,
                                 MasterKind::kStockItem})
        books.masters[k] = ReadCompanyMasters(link, settings.company, k);
    if (const auto& span = file.voucher_span()) {
      books.span = span;
      // Each voucher with its fields, to tell one the company has as the
      // file has it from one it has with other fields.
      for (const DateSpan& month : CalendarMonths(*span))
        ReadVoucherDetails(link, settings.company, month, [&](TallyVoucher&& v) {
          if (auto key = KeyOf(v.type, v.number, v.date)) {
            ++books.vouchers[*key];
            copies[*key].push_back(Fingerprint(BookVoucherOf(v)));
          }
        });
    }
  } catch (const HttpError& e) {
    report.failure = "cannot read what " + in + " has from " + settings.url + ": " + e.what() + "; nothing was sent";
    return std::nullopt;
  } catch (const TallyRefusal& e) {
    report.failure = std::string(e.what()) + "; nothing was sent";
    return std::nullopt;
  }
  return books;
}

// Batch n of the file: its number and the messages and lines it holds.
BatchResult NumberBatch(std::size_t n, std::size_t of, const std::vector<FileMessage>& batch) {
  BatchResult b;
  b.number = n + 1;
  b.of = of;
  b.first = batch.front().index;
  b.count = batch.size();
  b.first_line = batch.front().first_line;
  b.last_line = batch.back().last_line;
  return b;
}

// The first voucher of the message that the company has, but with other
// fields than the message's: none when it has each as the message has it.
const Voucher* DifferentInCompany(const FileMessage& m, const TallyCopies& copies) {
  for (const auto& v : m.vouchers) {
    const auto key = KeyOf(v);
    const auto it = key ? copies.find(*key) : copies.end();
    if (it == copies.end()) continue;
    if (std::find(it->second.begin(), it->second.end(), Fingerprint(BookVoucherOf(v))) == it->second.end()) return &v;
  }
  return nullptr;
}

// What differs between the voucher and the company's copy of it, read
// again from the company (its vouchers of that day); nothing when it
// cannot be read.
std::vector<FieldDifference> DifferencesFromCompany(TallyLink& link, const std::string& company, const Voucher& v) {
  const auto key = KeyOf(v);
  try {
    for (const TallyVoucher& t : ReadVoucherDetails(link, company, DateSpan{v.date, v.date}))
      if (KeyOf(t.type, t.number, t.date) == key) return Differences(BookVoucherOf(v), BookVoucherOf(t));
  } catch (const std::runtime_error&) {
  }
  return {};
}

// The batch's messages to send, those the company has already left out
// (unless sent again) and counted.
std::vector<FileMessage> LeaveOutWhatIsThere(TallyLink& link, std::vector<FileMessage>& batch,
                                             const CompanyBooks& books, const TallyCopies& copies,
                                             const SendSettings& settings, const std::string& file_name,
                                             BatchResult& b, SendReport& report) {
  std::vector<FileMessage> kept;
  for (auto& m : batch) {
    if (!settings.again && InCompany(m, books)) {
      if (const Voucher* v = DifferentInCompany(m, copies)) {
        ++b.different;
        ++report.different;
        if (report.different_listed.size() < kAlreadyListed)
          report.different_listed.push_back({Label(m, file_name), DifferencesFromCompany(link, settings.company, *v)});
        continue;
      }
      ++b.already;
      if (report.already_listed.size() < kAlreadyListed) report.already_listed.push_back(Label(m, file_name));
    } else {
      kept.push_back(std::move(m));
    }
  }
  report.already += b.already;
  return kept;
}

// Why the file cannot be sent as Tally documents its requests, in words;
// nothing when it can. Every request names the company the run reports.
std::optional<std::string> Unsendable(const MessageBatches& file, const SendSettings& settings) {
  const ImportEnvelope& e = file.envelope();
  const std::string name = file.path().filename().string();
  if (const std::string missing = e.MissingReport(); !missing.empty())
    return name + ": " + missing + "; nothing was sent";
  if (!settings.company.empty() && !e.no_company_place.empty())
    return name + ": " + e.no_company_place + " (\"" + settings.company + "\"); nothing was sent";
  return std::nullopt;
}

// Why a request got no answer (it was not sent, timed out, was answered at
// more length than is read, or the connection broke), in words.
std::string FailedRequestText(const HttpError& e, const SendSettings& settings, const std::string& which) {
  if (!e.may_have_arrived()) return "cannot send " + which + " to " + settings.url + ": " + e.what();
  if (e.timed_out())
    return "no answer from " + settings.url + " to " + which + " within " +
           std::to_string(settings.timeout.count() / 1000) + " s (" + e.what() + ")";
  if (e.too_large()) return "the answer of " + settings.url + " to " + which + ": " + e.what();
  return "the request of " + which + " to " + settings.url + " got no answer: " + e.what();
}

// Why an answer stops the sending, in words; nothing for an answer that
// counts what Tally did.
std::optional<std::string> StoppingAnswerText(const HttpReply& http, const TallyReply& r, const std::string& url,
                                              const std::string& which) {
  if (http.status != 200)
    return url + " answered " + which + " with HTTP status " + std::to_string(http.status) + ", not 200";
  if (!r.fault.empty()) return "the answer of " + url + " to " + which + " " + r.fault;
  if (!r.understood) return "the answer of " + url + " to " + which + " is not a Tally reply: " + r.Words();
  const bool counted =
      r.created + r.altered + r.combined + r.ignored + r.errors + r.exceptions + r.cancelled + r.deleted > 0;
  if (!counted && r.line_errors.empty() && !r.accepted()) return "Tally refused " + which + ": " + r.Words();
  return std::nullopt;
}

// What became of a request whose answer does not count the batch.
std::string Outcome(const HttpReply& http, const TallyReply& r) {
  if (http.status != 200) return "HTTP status " + std::to_string(http.status);
  if (!r.fault.empty()) return "an answer that is not whole";
  if (!r.understood) return "an answer that is not Tally's reply";
  return "refused as a whole";
}

// What to do after the sending stopped: the next run leaves out what the
// company has, unless it is told to send it again or cannot tell.
std::string NextStep(const SendSettings& settings, const SendReport& report) {
  const ReadBack* rb = report.sent.empty() || report.sent.back().answered ? nullptr : &report.sent.back().read_back;
  const std::string batch = report.sent.empty() ? "" : "batch " + std::to_string(report.sent.back().number);
  if (rb != nullptr && !rb->done)
    return "Look in Tally for the vouchers and masters of " + batch +
           " before sending again: Tally could not be read back, and what it has of them would be booked twice.";
  if (rb != nullptr && !rb->unknown.empty())
    return "Look in Tally for the vouchers of " + batch +
           " that have no number before sending again: Tally cannot tell them from others, and would book "
           "them twice.";
  if (settings.again) return "Run the same send again without --again: it sends only what Tally does not have.";
  return "Run the same send again: it sends only what Tally does not have.";
}

// What Tally counted of a batch of `sent` messages, added to the run's counts.
void CountReply(const TallyReply& r, std::int64_t rejected, std::size_t sent, SendReport& report) {
  report.created += r.created;
  report.altered += r.altered;
  report.combined += r.combined;
  report.ignored += r.ignored;
  report.rejected += rejected;
  report.set_aside += r.exceptions;
  report.cancelled += r.cancelled;
  report.deleted += r.deleted;
  const std::int64_t covered =
      r.created + r.altered + r.combined + r.ignored + r.cancelled + r.deleted + r.exceptions + rejected;
  if (covered < static_cast<std::int64_t>(sent)) report.unaccounted += sent - static_cast<std::size_t>(covered);
}

}  // namespace

SendReport SendImportFile(TallyLink& link, MessageBatches& file, const SendSettings& settings,
                          const std::function<void(const BatchResult&)>& on_batch) {
  SendReport report;
  report.messages = file.messages();
  report.batches = file.batches();
  if (report.messages == 0) return report;

  if (auto why = Unsendable(file, settings)) {
    report.failure = std::move(*why);
    return report;
  }
  if (!settings.company.empty()) file.NameCompany(settings.company);
  const std::string file_name = file.path().filename().string();
  TallyCopies copies;
  const std::optional<CompanyBooks> before = ReadCompanyBefore(link, file, settings, report, copies);
  if (!before) return report;
  const CompanyBooks& books = *before;
  report.company_read = books.Summary();

  std::vector<FileMessage> batch;
  for (std::size_t n = 0; n < report.batches; ++n) {
    try {
      if (!file.Next(batch)) throw NotAnImportFile(file.path(), "it ends before its last message");
    } catch (const NotAnImportFile& e) {
      report.failure = "the file changed while it was sent, batch " + std::to_string(n + 1) +
                       " cannot be read: " + e.what();
      report.next_step = NextStep(settings, report);
      return report;
    }
    BatchResult b = NumberBatch(n, report.batches, batch);
    const std::vector<FileMessage> kept = LeaveOutWhatIsThere(link, batch, books, copies, settings, file_name, b, report);
    if (kept.empty()) {
      b.answered = true;
      if (on_batch) on_batch(b);
      report.sent.push_back(std::move(b));
      continue;
    }
    const std::vector<MessageInfo> info = Describe(kept, file_name);
    const std::vector<Item> items = Items(kept, file_name);
    const std::string place = file_name + " lines " + std::to_string(b.first_line) + " to " +
                              std::to_string(b.last_line);
    const std::string which = "batch " + std::to_string(b.number) + " of " + std::to_string(b.of) +
                              " (" + place + ")";
    HttpReply http;
    std::optional<std::string> stop;
    try {
      http = link.Post(file.Body(kept), Effect::kChanges);
      if (http.status == 200) b.reply = ReadTallyReply(http.body);
      stop = StoppingAnswerText(http, b.reply, settings.url, which);
      if (stop) b.outcome = Outcome(http, b.reply);
    } catch (const HttpError& e) {
      if (!e.may_have_arrived()) {
        report.failure = FailedRequestText(e, settings, which);
        report.next_step = NextStep(settings, report);
        return report;
      }
      stop = FailedRequestText(e, settings, which);
      b.outcome = e.too_large() ? "an answer too large to read" : "no answer";
    }
    if (stop) {
      // Tally may have booked all of the batch, some or none: it is never
      // sent again blindly.
      b.read_back = ReadBackBatch(link, settings.company, items, books);
      report.failure = std::move(*stop);
      if (on_batch) on_batch(b);
      report.sent.push_back(std::move(b));
      report.next_step = NextStep(settings, report);
      return report;
    }
    b.answered = true;
    const TallyReply& r = b.reply;
    BatchResult sent_part = b;  // what the reasons are matched against: the messages sent
    sent_part.count = kept.size();
    const std::int64_t rejected = std::max<std::int64_t>(r.errors, static_cast<std::int64_t>(r.line_errors.size()));
    if (rejected > 0) {
      b.read_back = ReadBackBatch(link, settings.company, items, books);
      // Trusted only when it agrees with what Tally counted.
      if (b.read_back.done && static_cast<std::int64_t>(b.read_back.not_booked.size()) != rejected) {
        b.read_back.done = false;
        b.read_back.failure = "what the company has now does not agree with Tally's counts";
      }
    }
    if (b.read_back.done) {
      b.rejections = NamedRejections(r.line_errors, items, b.read_back);
    } else {
      for (const auto& words : r.line_errors) b.rejections.push_back({words, Concerns(words, sent_part, info, place)});
    }
    CountReply(r, rejected, kept.size(), report);
    if (on_batch) on_batch(b);
    report.sent.push_back(std::move(b));
  }
  return report;
}

std::string ReadBackText(const ReadBack& rb) {
  if (!rb.done) return rb.failure;
  std::string out = "read back from Tally: " + std::to_string(rb.booked.size()) + " booked, " +
                    std::to_string(rb.not_booked.size()) + " not booked";
  if (!rb.unknown.empty()) out += ", " + std::to_string(rb.unknown.size()) + " without a number that cannot be told";
  return out;
}

SendReport SendImportFile(MessageBatches& file, const SendSettings& settings,
                          const std::function<void(const BatchResult&)>& on_batch) {
  TallyLink link(settings.url, settings.timeout, settings.reuse);
  return SendImportFile(link, file, settings, on_batch);
}

}  // namespace tally::sending
