/*
 * Turns the reply to an import into a verdict and the words for it. JudgeImportReply has
 * ReadTallyReply parse the body and walk its elements into a TallyReply, then asks that for
 * accepted() and Words(). A body that does not parse leaves a fault, and one with nothing
 * recognised leaves an excerpt; Words looks at these before it looks at counts or errors.
 */
#include "tally_link/tally_reply.h"

#include <charconv>
#include <pugixml.hpp>

#include "tally_link/reply_text.h"
#include "text/ascii.h"

namespace tally {
namespace {

struct Counter {
  const char* name;
  std::int64_t TallyReply::*field;
};

// One table serves both ways: Reader fills the fields by it, and Words lists them in its order.
// seen_ is indexed by the same positions.
constexpr Counter kCounters[] = {
    {"CREATED", &TallyReply::created},     {"ALTERED", &TallyReply::altered},
    {"DELETED", &TallyReply::deleted},     {"COMBINED", &TallyReply::combined},
    {"IGNORED", &TallyReply::ignored},     {"ERRORS", &TallyReply::errors},
    {"CANCELLED", &TallyReply::cancelled}, {"EXCEPTIONS", &TallyReply::exceptions},
};

// Every element of the answer, in document order. The walk is pugixml's,
// which takes no stack for the depth.
class Reader final : public pugi::xml_tree_walker {
 public:
  explicit Reader(TallyReply& r) : r_(r) {}

  bool for_each(pugi::xml_node& node) override {
    if (node.type() == pugi::node_element) Take(node);
    return true;
  }

 private:
  void Take(const pugi::xml_node& e) {
    const std::string_view name = e.name();
    if (name == "LINEERROR") {
      r_.line_errors.push_back(Quoted(OwnText(e)));
      // Set even for an empty LINEERROR, which still enters the list and so still bars acceptance.
      r_.understood = true;
    } else if (name == "LASTVCHID") {
      // The last ID in the document wins, and an ID alone does not mark the reply as understood.
      r_.last_voucher_id = Quoted(OwnText(e));
    } else if (name == "LASTMID") {
      r_.last_master_id = Quoted(OwnText(e));
    } else if (name == "STATUS" && std::string_view(e.parent().name()) == "HEADER") {
      // The first STATUS that reads as a number is kept. One outside HEADER falls through to the
      // counters and matches none.
      if (const auto v = Number(e); v && !r_.status) {
        r_.status = static_cast<int>(*v);
        r_.understood = true;
      }
    } else if (name == "RESPONSE") {
      if (std::string s = OwnText(e); !s.empty() && r_.sentence.empty()) {
        r_.sentence = Quoted(std::move(s));
        r_.understood = true;
      }
    } else {
      for (std::size_t i = 0; i < std::size(kCounters); ++i) {
        // The first readable number wins: CREATED 2 then CREATED 5 gives 2, while an unreadable
        // one leaves seen_ false, so that a later one may still count.
        if (name != kCounters[i].name || seen_[i]) continue;
        if (const auto v = Number(e)) {
          r_.*kCounters[i].field = *v;
          seen_[i] = true;
          r_.understood = true;
        }
      }
    }
  }

  // The whole cleaned text must be the number: "12" gives 12, but "12x", an empty text or a value
  // too big for 64 bits gives nothing, rather than a zero that would pass for a count.
  static std::optional<std::int64_t> Number(const pugi::xml_node& e) {
    const std::string text = OwnText(e);
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
  }

  TallyReply& r_;
  bool seen_[std::size(kCounters)] = {};
};

}  // namespace

TallyReply ReadTallyReply(std::string_view body) {
  TallyReply r;
  pugi::xml_document doc;
  // Nothing is taken from a reply that is not whole: counts read before a
  // cut would say less than Tally did.
  r.fault = ParseReply(body, doc);
  if (!r.fault.empty()) return r;
  Reader reader(r);
  doc.traverse(reader);
  if (!r.understood) r.excerpt = Excerpt(body);
  return r;
}

ImportVerdict JudgeImportReply(const HttpReply& reply) {
  const TallyReply tally = ReadTallyReply(reply.body);
  // Any status but 200 is a refusal, even when the body by itself would be accepted.
  if (reply.status == 200) return {tally.accepted(), tally.Words()};
  std::string words = "HTTP " + std::to_string(reply.status);
  if (tally.understood || !tally.fault.empty()) {
    words += ": " + tally.Words();
  } else if (!tally.excerpt.empty()) {
    words += ": \"" + tally.excerpt + "\"";
  }
  return {false, words};
}

// A missing STATUS counts as 1 and does not refuse; a 0 does. Any RESPONSE sentence refuses too,
// whatever the counts say.
bool TallyReply::accepted() const {
  return understood && errors == 0 && exceptions == 0 && line_errors.empty() &&
         status.value_or(1) != 0 && sentence.empty();
}

std::string TallyReply::Words() const {
  if (!fault.empty()) return "Tally's reply " + fault;
  if (!understood) {
    return excerpt.empty() ? "the answer is not a Tally reply: it is empty"
                           : "the answer is not a Tally reply: \"" + excerpt + "\"";
  }
  std::string words;
  const auto join = [&words](const std::string& part) {
    if (part.empty()) return;
    if (!words.empty()) words += "; ";
    words += part;
  };
  // Gives either the error counters or the others, zeros left out.
  const auto counts = [this](bool of_errors) {
    std::string out;
    for (const Counter& c : kCounters) {
      const bool is_error = c.field == &TallyReply::errors || c.field == &TallyReply::exceptions;
      if (is_error != of_errors || this->*c.field == 0) continue;
      if (!out.empty()) out += ", ";
      out += AsciiLower(c.name) + " " + std::to_string(this->*c.field);
    }
    return out;
  };
  if (accepted()) {
    const std::string done = counts(false);
    return done.empty() ? "nothing created or altered" : done;
  }
  // The most telling words come first: all line errors, joined by "; ", else the sentence, else
  // the error counts, else the status. With 2 errors and no line error or sentence, the counts
  // speak.
  for (const std::string& e : line_errors) join(e);
  if (words.empty()) join(sentence);
  if (words.empty()) join(counts(true));
  if (words.empty()) join("Tally answered with status " + std::to_string(status.value_or(0)));
  return words;
}

}  // namespace tally
