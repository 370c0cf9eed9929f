/*
 * Sends an import file to a Tally server one batch at a time and adds the counts of each reply
 * into one report. Before a batch is posted, its messages are reduced to a label, an identity and
 * the names they use, so that an error text in the reply can be matched back to a message by its
 * words. The first batch that cannot be read, sent or understood ends the run: the report then
 * carries the reason in failure, beside the totals of the batches answered before it.
 */
#include "import_check/send.h"

#include <algorithm>
#include <map>

namespace tally::check {

namespace {

// Changes ASCII letters only, whatever the locale; bytes of UTF-8 beyond ASCII pass unchanged, so
// names in other scripts must match exactly.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// A byte outside ASCII is no word character, so it counts as a boundary in Mentions.
bool IsWordChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether the text holds the name as a whole: not as a piece of a longer
// word or number ("INV/1" is not in "INV/10").
bool Mentions(const std::string& lower_text, const std::string& name) {
  // Only the name is lowered here; the caller must pass text already lowered, as Concerns does
  // once for all names.
  const std::string n = Lower(name);
  // An empty or blank name would match almost any text, so it matches none.
  if (n.find_first_not_of(' ') == std::string::npos) return false;
  // A failed hit does not end the search: in "inv/10, inv/1" the name "inv/1" fails at 0, where
  // "0" follows, and is found at 8.
  for (std::size_t pos = lower_text.find(n); pos != std::string::npos;
       pos = lower_text.find(n, pos + 1)) {
    // The neighbour matters only where the name's own edge is a letter or digit: "rs." is found in
    // "rs.500", as its last character is a full stop.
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

// Entry n describes batch[n]; Concerns relies on the two sharing their indexes.
std::vector<MessageInfo> Describe(const std::vector<FileMessage>& batch, const std::string& file) {
  std::vector<MessageInfo> info(batch.size());
  const auto place = [&](int line) { return " (" + file + " line " + std::to_string(line) + ")"; };
  for (std::size_t n = 0; n < batch.size(); ++n) {
    auto& i = info[n];
    for (const auto& v : batch[n].vouchers) {
      if (!i.label.empty()) i.label += ", ";
      i.label += VoucherLabel(v) + place(v.line);
      // The first voucher number that is not empty stays the identity; a master's name serves only
      // when no voucher gave one.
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

// Expects at least one pick. A single pick gives its bare label; of five, three labels are listed,
// followed by "and 2 more".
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
  const std::string text = Lower(words);
  std::vector<std::size_t> own, uses;
  for (std::size_t i = 0; i < b.count; ++i) {
    // Both lists are filled in one pass, but a match on identity outranks one on names used: a
    // ledger's name may occur in many vouchers.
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

}  // namespace

SendReport SendImportFile(MessageBatches& file, const SendSettings& settings,
                          const std::function<void(const BatchResult&)>& on_batch) {
  SendReport report;
  report.messages = file.messages();
  report.batches = file.batches();
  // With no messages nothing is posted and failure stays empty, so Ok() is true.
  if (report.messages == 0) return report;

  const std::string file_name = file.path().filename().string();
  HttpClient client;
  std::vector<FileMessage> batch;
  for (std::size_t n = 0; n < report.batches; ++n) {
    try {
      // The batch count was taken before this loop, so running out early means the file differs
      // now; throwing lets the catch below report both cases alike.
      if (!file.Next(batch)) throw NotAnImportFile(file.path(), "it ends before its last message");
    } catch (const NotAnImportFile& e) {
      report.failure = "the file changed while it was sent, batch " + std::to_string(n + 1) +
                       " cannot be read: " + e.what();
      return report;
    }
    BatchResult b;
    b.number = n + 1;
    b.of = report.batches;
    b.first = batch.front().index;
    b.count = batch.size();
    b.first_line = batch.front().first_line;
    b.last_line = batch.back().last_line;
    const std::vector<MessageInfo> info = Describe(batch, file_name);
    const std::string place = file_name + " lines " + std::to_string(b.first_line) + " to " +
                              std::to_string(b.last_line);
    const std::string which = "batch " + std::to_string(b.number) + " of " + std::to_string(b.of) +
                              " (" + place + ")";
    HttpReply http;
    try {
      http = client.Post(settings.url, file.Body(batch), settings.timeout);
    } catch (const HttpError& e) {
      if (e.timed_out()) {
        report.failure = "no answer from " + settings.url + " to " + which + " within " +
                         std::to_string(settings.timeout.count() / 1000) + " s (" + e.what() +
                         "); Tally may still be importing it: look in Tally before sending again";
      } else {
        report.failure = "cannot send " + which + " to " + settings.url + ": " + e.what();
      }
      // The unanswered batch is not added to report.sent, and on_batch does not hear of it.
      return report;
    }
    if (http.status != 200) {
      report.failure = settings.url + " answered " + which + " with HTTP status " +
                       std::to_string(http.status) + ", not 200";
      return report;
    }
    b.reply = ReadTallyReply(http.body);
    const TallyReply& r = b.reply;
    if (!r.understood) {
      report.failure = "the answer of " + settings.url + " to " + which + " is not a Tally reply: " + r.Words();
      return report;
    }
    const bool counted = r.created + r.altered + r.combined + r.ignored + r.errors + r.exceptions +
                             r.cancelled + r.deleted > 0;
    // A reply with error lines but no counts is not a refusal of the whole request: its lines
    // become rejections and sending goes on.
    if (!counted && r.line_errors.empty() && !r.accepted()) {
      report.failure = "Tally refused " + which + ": " + r.Words();
      return report;
    }
    for (const auto& words : r.line_errors) b.rejections.push_back({words, Concerns(words, b, info, place)});
    report.created += r.created;
    report.altered += r.altered;
    report.combined += r.combined;
    report.ignored += r.ignored;
    // The error count and the error lines tell of the same rejections, so the larger is taken, not
    // the sum: 2 errors with 3 lines add 3.
    report.rejected += std::max<std::int64_t>(r.errors, static_cast<std::int64_t>(r.line_errors.size()));
    report.set_aside += r.exceptions;
    report.cancelled += r.cancelled;
    report.deleted += r.deleted;
    const std::int64_t covered = r.created + r.altered + r.combined + r.ignored + r.cancelled +
                                 r.deleted + r.exceptions +
                                 std::max<std::int64_t>(r.errors, static_cast<std::int64_t>(r.line_errors.size()));
    // Of 200 messages with 180 created and 5 errors, 185 are covered and 15 unaccounted. A message
    // may hold several masters or vouchers, so covered can exceed the count; the test keeps the
    // unsigned subtraction from wrapping.
    if (covered < static_cast<std::int64_t>(b.count))
      report.unaccounted += b.count - static_cast<std::size_t>(covered);
    // Must come before the move below, which empties b.
    if (on_batch) on_batch(b);
    report.sent.push_back(std::move(b));
  }
  return report;
}

}  // namespace tally::check
