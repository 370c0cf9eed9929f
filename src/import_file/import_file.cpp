#include "import_file/import_file.h"

#include "import_file/message_reading.h"
#include "import_file/xml_words.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fstream>
#include <optional>

#include <pugixml.hpp>

#include "text/ascii.h"
#include "text/utf.h"
#include "text/number_read.h"
#include "text/xml_text.h"

namespace tally::import_file {

NotAnImportFile::NotAnImportFile(const std::filesystem::path& file, const std::string& reason)
    : std::runtime_error(file.string() + ": " + reason) {}

std::string ImportFile::Place(int line) const {
  return path.filename().string() + " line " + std::to_string(line);
}

namespace {

constexpr std::string_view kMessageTag = "<TALLYMESSAGE";
constexpr std::string_view kMessageEnd = "</TALLYMESSAGE";
constexpr std::string_view kEmptyMessage = "<TALLYMESSAGE/>";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
bool IsNameChar(char c) {
  return IsDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '_' || c == ':' || c == '-' || c == '.' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Where the tag (an opening "<TALLYMESSAGE" or a closing "</TALLYMESSAGE")
// next stands in the text from pos, its name compared without regard to
// case, as Tally reads names; npos when it does not.
std::size_t FindTag(std::string_view text, std::string_view tag, std::size_t pos) {
  for (std::size_t at = text.find('<', pos); at != std::string_view::npos; at = text.find('<', at + 1)) {
    if (text.size() - at < tag.size()) return std::string_view::npos;
    if ((text[at + 1] | 0x20) == (tag[1] | 0x20) && SameWord(text.substr(at, tag.size()), tag)) return at;
  }
  return std::string_view::npos;
}

// The names of the text's elements and attributes in capitals, in place:
// Tally reads them without regard to case ("<SVCurrentCompany>",
// "Action="), the reading compares them as Tally writes them. Texts,
// values, comments, CDATA sections and processing instructions are left as
// they are, and so is the length of the text, so that offsets keep their
// lines.
void CapitalNames(std::string& text) {
  const std::size_t n = text.size();
  for (std::size_t i = text.find('<'); i != std::string::npos && i < n; i = text.find('<', i)) {
    const std::string_view rest = std::string_view(text).substr(i);
    if (rest.starts_with("<!--") || rest.starts_with("<![CDATA[") || rest.starts_with("<?") ||
        rest.starts_with("<!")) {
      const std::string_view end = rest.starts_with("<!--") ? "-->" : rest.starts_with("<![CDATA[") ? "]]>"
                                   : rest.starts_with("<?")  ? "?>" : ">";
      const std::size_t e = text.find(end, i + 2);
      i = e == std::string::npos ? n : e + end.size();
      continue;
    }
    ++i;
    if (i < n && text[i] == '/') ++i;
    for (; i < n && IsNameChar(text[i]); ++i) text[i] = AsciiUpper(text[i]);
    // The attributes' names, up to the tag's end; values are quoted.
    while (i < n && text[i] != '>') {
      const char c = text[i];
      if (c == '"' || c == '\'') {
        const std::size_t e = text.find(c, i + 1);
        i = e == std::string::npos ? n : e + 1;
      } else if (IsNameChar(c)) {
        for (; i < n && IsNameChar(text[i]); ++i) text[i] = AsciiUpper(text[i]);
      } else {
        ++i;
      }
    }
  }
}

// A reference that XML does not let the text hold, and where it stands.
struct BadReference {
  std::size_t at = 0;
  std::string why;
};

// The first reference of the text that is not XML's: an entity other than
// the five XML defines (only a document type declaration could declare
// another, and an import file has none), or an "&" that begins no entity or
// character reference. What "&" means in comments, CDATA sections and
// processing instructions is their own, and they are passed over.
// Character references are left to the parser: Tally's own files hold
// &#4;.
std::optional<BadReference> FirstBadReference(std::string_view text) {
  static constexpr std::string_view kDefined[] = {"amp", "lt", "gt", "quot", "apos"};
  const auto skip = [&](std::size_t from, std::string_view end) {
    const std::size_t at = text.find(end, from);
    return at == std::string_view::npos ? text.size() : at + end.size();
  };
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '<') {
      const std::string_view rest = text.substr(i);
      if (rest.starts_with("<!--")) {
        i = skip(i + 4, "-->");
      } else if (rest.starts_with("<![CDATA[")) {
        i = skip(i + 9, "]]>");
      } else if (rest.starts_with("<?")) {
        i = skip(i + 2, "?>");
      } else {
        ++i;
      }
      continue;
    }
    if (c != '&') {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    if (end < text.size() && text[end] == '#') {
      ++end;
      const bool hex = end < text.size() && text[end] == 'x';
      if (hex) ++end;
      const std::size_t digits = end;
      while (end < text.size() && (hex ? IsHexDigit(text[end]) : IsDigit(text[end]))) ++end;
      if (end == digits || end >= text.size() || text[end] != ';')
        return BadReference{i, "an \"&#\" that begins no character reference"};
    } else {
      while (end < text.size() && IsNameChar(text[end])) ++end;
      const std::string_view name = text.substr(i + 1, end - i - 1);
      if (name.empty() || end >= text.size() || text[end] != ';')
        return BadReference{i, "an \"&\" that begins no entity or character reference (write it as &amp;)"};
      if (std::find(std::begin(kDefined), std::end(kDefined), name) == std::end(kDefined))
        return BadReference{i, "the entity &" + std::string(name) + "; is not defined (XML defines only &amp; &lt; "
                               "&gt; &quot; &apos;)"};
    }
    i = end + 1;
  }
  return std::nullopt;
}

// The bytes of an import file as UTF-8, in pieces as they come: a UTF-8
// byte order mark is dropped, and a file with a UTF-16 one (Tally's own
// exports have) is converted, a code unit or a surrogate pair split between
// two pieces carried into the next. An odd last byte of a UTF-16 file is
// dropped; a lone surrogate becomes U+FFFD.
class TextDecoder {
 public:
  // Appends the UTF-8 of bytes to out.
  void Append(std::string_view bytes, std::string& out) {
    if (form_ == Form::kUtf8) return out.append(bytes), void();
    if (form_ == Form::kUnknown && held_.empty() && bytes.size() >= 3) {
      bytes.remove_prefix(Decide(bytes));
      if (form_ == Form::kUtf8) return out.append(bytes), void();
    }
    held_.append(bytes);
    if (form_ == Form::kUnknown) {
      if (held_.size() < 3) return;
      held_.erase(0, Decide(held_));
    }
    Drain(out, false);
  }
  // Appends what was held for the next piece.
  void Finish(std::string& out) {
    if (form_ == Form::kUnknown) held_.erase(0, Decide(held_));
    Drain(out, true);
  }

 private:
  enum class Form { kUnknown, kUtf8, kLittle, kBig };

  // Tells the form from the first bytes; returns the length of the mark.
  std::size_t Decide(std::string_view head) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(head[i]); };
    form_ = Form::kUtf8;
    if (head.size() >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) return 3;
    if (head.size() < 2) return 0;
    if (b(0) == 0xFF && b(1) == 0xFE) form_ = Form::kLittle;
    if (b(0) == 0xFE && b(1) == 0xFF) form_ = Form::kBig;
    return form_ == Form::kUtf8 ? 0 : 2;
  }

  void Drain(std::string& out, bool last) {
    if (form_ == Form::kUtf8) {
      out.append(held_);
      held_.clear();
      return;
    }
    const bool little = form_ == Form::kLittle;
    const auto unit = [&](std::size_t k) -> char16_t {
      const auto lo = static_cast<unsigned char>(held_[2 * k + (little ? 0 : 1)]);
      const auto hi = static_cast<unsigned char>(held_[2 * k + (little ? 1 : 0)]);
      return static_cast<char16_t>(lo | (hi << 8));
    };
    std::size_t count = held_.size() / 2;
    // A high surrogate at the end waits for its pair in the next piece.
    if (!last && count > 0 && unit(count - 1) >= 0xD800 && unit(count - 1) <= 0xDBFF) --count;
    out.reserve(out.size() + count);
    for (std::size_t i = 0; i < count;) AppendUtf8(out, NextUtf16(unit, count, i));
    if (last)
      held_.clear();
    else
      held_.erase(0, 2 * count);
  }

  Form form_ = Form::kUnknown;
  std::string held_;  // bytes not yet converted: the first few, a split unit or pair
};

std::string AsUtf8(std::string bytes) {
  TextDecoder decoder;
  std::string out;
  decoder.Append(bytes, out);
  decoder.Finish(out);
  return out;
}

// Line numbers of the offsets in one stretch of the text.
class Lines {
 public:
  Lines(std::string_view text, int first_line) : first_line_(first_line) {
    const char* const start = text.data();
    const char* const end = start + text.size();
    for (const char* at = start; at != end; ++at) {
      at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
      if (at == nullptr) break;
      breaks_.push_back(static_cast<std::size_t>(at - start));
    }
  }
  int At(std::ptrdiff_t offset) const {
    const auto before = std::lower_bound(breaks_.begin(), breaks_.end(),
                                         static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, offset)));
    return first_line_ + static_cast<int>(before - breaks_.begin());
  }
  int last_line() const { return first_line_ + static_cast<int>(breaks_.size()); }

 private:
  int first_line_;
  std::vector<std::size_t> breaks_;
};

// Reads the text of an import file a block at a time: finds each
// TALLYMESSAGE by its tags (messages do not nest), parses it on its own and
// hands its masters and vouchers to the sink, and keeps of the rest only the
// envelope, to check at the end.
class Scanner {
 public:
  Scanner(const std::filesystem::path& path, ImportSink& sink, std::vector<MessageSpan>* spans)
      : path_(path), sink_(sink), spans_(spans) {}

  void Feed(std::string_view block) {
    buffer_.append(block);
    Consume(false);
  }

  void Finish() {
    Consume(true);
    CheckEnvelope();
    sink_.OnEnvelope(envelope_);
  }

  // After Finish: the text before the first message, and after the last.
  std::string Head() const {
    return runs_.empty() ? skeleton_ : skeleton_.substr(0, runs_.front().at);
  }
  std::string Tail() const {
    return runs_.empty() ? std::string() : skeleton_.substr(runs_.back().at + kEmptyMessage.size());
  }
  std::size_t messages() const { return messages_; }
  // After Finish: what the envelope says, and where a request names the
  // company in it (none: it has no place for it).
  const ImportEnvelope& envelope() const { return envelope_; }
  const std::optional<CompanyPlace>& company_place() const { return company_place_; }

 private:
  [[noreturn]] void Fail(const std::string& why) const { throw NotAnImportFile(path_, why); }

  static int Breaks(std::string_view s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

  // Whether a message's opening tag stands at the '<' at, with a character
  // after its name that tells it from a longer name.
  bool IsMessageTag(std::size_t at) const {
    const std::size_t after = at + kMessageTag.size();
    if (after >= buffer_.size() || !SameWord(std::string_view(buffer_).substr(at, kMessageTag.size()), kMessageTag))
      return false;
    const char c = buffer_[after];
    return IsSpace(c) || c == '>' || c == '/';
  }

  // The start of the next message tag from pos (before limit), or npos;
  // waiting says that the text ends too early to tell.
  std::size_t NextTag(std::size_t pos, bool at_end, bool& waiting, std::size_t limit = std::string::npos) const {
    waiting = false;
    // The text searched ends where a tag begun before limit would end, not
    // at the end of the buffer: limit is often the end of the tag before.
    const std::string_view text =
        std::string_view(buffer_).substr(0, limit == std::string::npos ? limit : limit + kMessageTag.size());
    for (std::size_t p = FindTag(text, kMessageTag, pos); p != std::string::npos && p < limit;
         p = FindTag(text, kMessageTag, p + 1)) {
      const std::size_t after = p + kMessageTag.size();
      if (after >= buffer_.size()) {
        waiting = !at_end;
        return at_end ? std::string::npos : p;
      }
      const char c = buffer_[after];
      if (IsSpace(c) || c == '>' || c == '/') return p;
    }
    return std::string::npos;
  }

  void Consume(bool at_end) {
    std::size_t pos = 0;
    int line = line_;  // the line of buffer_[pos]
    for (;;) {
      bool waiting = false;
      const std::size_t p = NextTag(pos, at_end, waiting);
      if (p == std::string::npos) {
        // Keep what could be the start of a tag for the next block.
        const std::size_t keep = at_end ? buffer_.size()
                                        : std::max(pos, buffer_.size() - std::min(buffer_.size(), kMessageTag.size()));
        skeleton_.append(buffer_, pos, keep - pos);
        gap_.append(buffer_, pos, keep - pos);
        line += Breaks(std::string_view(buffer_).substr(pos, keep - pos));
        pos = keep;
        break;
      }
      skeleton_.append(buffer_, pos, p - pos);
      gap_.append(buffer_, pos, p - pos);
      line += Breaks(std::string_view(buffer_).substr(pos, p - pos));
      pos = p;
      if (waiting) break;
      if (messages_ == 0) RefuseDoctype();  // before the first message is read
      const auto where = [&] { return "the TALLYMESSAGE at line " + std::to_string(line); };
      const std::size_t gt = buffer_.find('>', p + kMessageTag.size());
      if (gt == std::string::npos) {
        if (at_end || NextTag(p + 1, true, waiting) != std::string::npos) Fail(where() + " is cut off");
        break;
      }
      if (NextTag(p + 1, true, waiting, gt) != std::string::npos) Fail(where() + " is cut off");
      std::size_t end = gt + 1;
      if (buffer_[gt - 1] != '/') {
        // Its closing tag, unless another message begins first.
        std::size_t close = std::string::npos;
        for (std::size_t at = buffer_.find('<', gt);
             at != std::string::npos && buffer_.size() - at >= kMessageEnd.size(); at = buffer_.find('<', at + 1)) {
          if (buffer_[at + 1] == '/') {
            if (SameWord(std::string_view(buffer_).substr(at, kMessageEnd.size()), kMessageEnd)) {
              close = at;
              break;
            }
          } else if (IsMessageTag(at)) {
            Fail(where() + " is not closed");
          }
        }
        if (close == std::string::npos) {
          if (at_end) Fail(where() + " is not closed");
          break;
        }
        const std::size_t last = buffer_.find('>', close);
        if (last == std::string::npos) {
          if (at_end) Fail("the file ends inside " + where());
          break;
        }
        end = last + 1;
      }
      const std::string_view message(buffer_.data() + p, end - p);
      if (spans_ != nullptr) spans_->push_back({base_ + p, base_ + end});
      const int breaks = ReadMessage(message, line);
      sink_.OnMessage(message, gap_, line, line + breaks);
      gap_.clear();
      ++messages_;
      Placeholder(breaks);
      line += breaks;
      pos = end;
    }
    buffer_.erase(0, pos);
    base_ += pos;
    line_ = line;
  }

  // In the envelope a message stands as an empty one, and a run of messages
  // with nothing but blanks between them as one, so that what is kept of
  // the envelope does not grow with the file; the lines they took are
  // counted, so that line numbers stay those of the file.
  void Placeholder(int breaks) {
    if (!runs_.empty()) {
      const std::size_t after = runs_.back().at + kEmptyMessage.size();
      if (skeleton_.find_first_not_of(" \t\r\n", after) == std::string::npos) {
        runs_.back().lines += breaks + Breaks(std::string_view(skeleton_).substr(after));
        ++runs_.back().messages;
        skeleton_.resize(after);
        return;
      }
    }
    runs_.push_back({skeleton_.size(), breaks, 1});
    skeleton_ += kEmptyMessage;
  }

  int FileLine(std::size_t skeleton_offset) const {
    int line = Lines(std::string_view(skeleton_).substr(0, skeleton_offset), 1).last_line();
    for (const auto& r : runs_)
      if (r.at < skeleton_offset) line += r.lines;
    return line;
  }

  // A document type declaration may declare entities, which would reach
  // Tally with the file; no import file has one. It stands before the first
  // element, so before the first message.
  void RefuseDoctype() const {
    if (skeleton_.find("<!DOCTYPE") != std::string::npos)
      Fail("not a Tally import file: it has a document type declaration (<!DOCTYPE ...>), "
           "which no import file has");
  }

  // The envelope, its messages taken out.
  void CheckEnvelope() {
    RefuseDoctype();
    std::string text = skeleton_;
    CapitalNames(text);
    pugi::xml_document doc;
    const auto parsed = doc.load_buffer_inplace(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
      Fail(std::string("not XML: ") + parsed.description() + " at line " +
           std::to_string(FileLine(static_cast<std::size_t>(parsed.offset))));
    }
    if (const auto bad = FirstBadReference(skeleton_))
      Fail("not XML: " + bad->why + " at line " + std::to_string(FileLine(bad->at)));
    const auto envelope = doc.document_element();
    if (std::string_view(envelope.name()) != "ENVELOPE") {
      const std::size_t at = Start(envelope) + 1;
      std::size_t end = at;
      while (end < skeleton_.size() && IsNameChar(skeleton_[end])) ++end;
      Fail("not a Tally import file: it holds <" + skeleton_.substr(at, end - at) + ">, not <ENVELOPE>");
    }
    const auto header = envelope.child("HEADER");
    const std::string request = Trimmed(header.child("TALLYREQUEST").text().get());
    if (request.size() < 6 || !SameWord(std::string_view(request).substr(0, 6), "Import"))
      Fail("not a Tally import file: its HEADER asks for \"" + request + "\", not for an import");
    const auto body = envelope.child("BODY");
    const auto import_data = body.child("IMPORTDATA");
    pugi::xml_node data = import_data.child("REQUESTDATA");
    envelope_.import_data = static_cast<bool>(data);
    if (!data) data = body.child("DATA");
    if (!data) Fail("not a Tally import file: it has no BODY/IMPORTDATA/REQUESTDATA");
    std::size_t in_data = 0;
    for (const auto& m : data.children("TALLYMESSAGE"))
      for (const auto& r : runs_)
        if (static_cast<std::size_t>(m.offset_debug()) >= r.at &&
            static_cast<std::size_t>(m.offset_debug()) < r.at + kEmptyMessage.size())
          in_data += r.messages;
    if (in_data != messages_)
      Fail("not a Tally import file: " + std::to_string(messages_ - in_data) +
           " TALLYMESSAGE elements stand outside its REQUESTDATA");

    // What is imported, and where the company is named: the REQUESTDESC of
    // the "Import Data" form, the DESC of version 1's.
    const auto desc = envelope_.import_data ? import_data.child("REQUESTDESC") : body.child("DESC");
    envelope_.report = Trimmed(envelope_.import_data ? desc.child("REPORTNAME").text().get()
                                                     : header.child("ID").text().get());
    const auto report_holder = envelope_.import_data ? (desc ? desc : import_data) : (header ? header : envelope);
    envelope_.report_line = FileLine(Start(report_holder));
    const bool agrees = envelope_.import_data ? SameWord(request, "Import Data") : SameWord(request, "Import");
    if (!agrees) {
      envelope_.no_company_place =
          "its HEADER asks for \"" + request + "\" and its BODY has " +
          (envelope_.import_data ? "IMPORTDATA/REQUESTDATA, the form of \"Import Data\""
                                 : "DATA, the form of version 1's \"Import\"") +
          ": it has no place where Tally reads the company";
      return;
    }
    PlaceCompany(desc, data, envelope_.import_data ? "REQUESTDESC" : "DESC");
  }

  // Where the element's start tag begins in the skeleton.
  std::size_t Start(const pugi::xml_node& e) const {
    const auto at = static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, e.offset_debug()));
    const std::size_t lt = skeleton_.rfind('<', at);
    return lt == std::string::npos ? 0 : lt;
  }

  // The SVCURRENTCOMPANY of desc's STATICVARIABLES, its text replaced;
  // else one added to them; else STATICVARIABLES added to desc; else desc
  // (named desc_name) added before the data.
  void PlaceCompany(const pugi::xml_node& desc, const pugi::xml_node& data, const std::string& desc_name) {
    const std::string company_open = "<SVCURRENTCOMPANY>", company_close = "</SVCURRENTCOMPANY>";
    const std::string vars_open = "<STATICVARIABLES>", vars_close = "</STATICVARIABLES>";
    const auto vars = desc.child("STATICVARIABLES");
    const auto company = vars.child("SVCURRENTCOMPANY");
    // An element's start tag: where it begins, where it ends, and whether it is all of the element.
    struct Tag {
      std::size_t begin, end;
      bool empty;
    };
    const auto tag = [&](const pugi::xml_node& e) {
      const std::size_t begin = Start(e);
      const std::size_t gt = skeleton_.find('>', begin);
      return Tag{begin, gt + 1, gt > 0 && skeleton_[gt - 1] == '/'};
    };
    CompanyPlace place;
    if (company) {
      const Tag t = tag(company);
      if (t.empty) {
        place = {false, t.begin, t.end - t.begin, company_open, company_close};
      } else {
        const std::size_t close = skeleton_.find('<', t.end);
        place = {false, t.end, close - t.end, "", ""};
      }
    } else if (vars) {
      const Tag t = tag(vars);
      place = t.empty ? CompanyPlace{false, t.begin, t.end - t.begin, vars_open + company_open, company_close + vars_close}
                      : CompanyPlace{false, t.end, 0, company_open, company_close};
    } else if (desc) {
      const Tag t = tag(desc);
      place = t.empty ? CompanyPlace{false, t.begin, t.end - t.begin, "<" + desc_name + ">" + vars_open + company_open,
                                     company_close + vars_close + "</" + desc_name + ">"}
                      : CompanyPlace{false, t.end, 0, vars_open + company_open, company_close + vars_close};
    } else {
      place = {false, Start(data), 0, "<" + desc_name + ">" + vars_open + company_open,
               company_close + vars_close + "</" + desc_name + ">"};
    }
    // Before the first message, or after the last; not among them.
    const std::size_t head = runs_.empty() ? skeleton_.size() : runs_.front().at;
    const std::size_t tail = runs_.empty() ? skeleton_.size() : runs_.back().at + kEmptyMessage.size();
    if (place.at + place.length <= head) {
      company_place_ = place;
    } else if (place.at >= tail) {
      place.in_tail = true;
      place.at -= tail;
      company_place_ = place;
    } else {
      envelope_.no_company_place = "its " + desc_name + " stands among its messages, where no request names the company";
    }
  }

  // Gives the line breaks the message holds. Its masters and vouchers go to
  // the sink once the whole message has been read: a message that is not
  // XML hands on nothing.
  int ReadMessage(std::string_view text, int first_line) {
    int breaks = 0;
    reader_.Begin(messages_);
    if (!quick_.Read(text, first_line, reader_, breaks)) {
      reader_.Begin(messages_);
      breaks = ReadDocument(text, first_line);
    }
    reader_.HandOn(sink_);
    return breaks;
  }

  // The message read as a whole document: what the reading straight
  // through does not take, and the words of what is not XML.
  int ReadDocument(std::string_view text, int first_line) {
    const Lines lines(text, first_line);
    message_.assign(text);
    CapitalNames(message_);
    pugi::xml_document doc;
    const auto parsed = doc.load_buffer_inplace(message_.data(), message_.size(), pugi::parse_default,
                                                pugi::encoding_utf8);
    if (!parsed)
      Fail(std::string("not XML: ") + parsed.description() + " at line " +
           std::to_string(lines.At(parsed.offset)));
    if (const auto bad = FirstBadReference(text))
      Fail("not XML: " + bad->why + " at line " + std::to_string(lines.At(static_cast<std::ptrdiff_t>(bad->at))));
    Walk(doc.document_element(), lines);
    return lines.last_line() - first_line;
  }

  // Tells the reader of the element and all in it, in the order of the text.
  void Walk(const pugi::xml_node& element, const Lines& lines) {
    std::size_t count = 0;
    for (const auto& a : element.attributes()) {
      if (count == attributes_.size()) attributes_.emplace_back();
      attributes_[count].name = a.name();
      attributes_[count++].value = a.value();
    }
    reader_.Start(element.name(), attributes_.data(), count, lines.At(element.offset_debug()));
    for (const auto& child : element.children()) {
      if (child.type() == pugi::node_element) {
        Walk(child, lines);
      } else if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
        reader_.Text(child.value());
      }
    }
    reader_.End();
  }

  std::filesystem::path path_;
  ImportSink& sink_;
  std::vector<MessageSpan>* spans_;
  std::string buffer_;    // the text not yet taken
  std::size_t base_ = 0;  // where buffer_ begins in the file
  int line_ = 1;          // the line where buffer_ begins
  std::string skeleton_;  // the envelope, each run of messages in it as one empty message
  std::string gap_;       // the text since the last message
  struct Run {
    std::size_t at;  // where its empty message stands in skeleton_
    int lines;       // the line breaks it takes in the file
    std::size_t messages;
  };
  std::vector<Run> runs_;
  std::size_t messages_ = 0;
  std::string message_;  // the message being read as a document, its names in capitals
  MessageText quick_;
  MessageReader reader_;
  std::vector<XmlAttribute> attributes_;
  ImportEnvelope envelope_;
  std::optional<CompanyPlace> company_place_;
};

constexpr std::size_t kBlock = 1 << 20;

// Stores what it is handed.
class Keeper final : public ImportSink {
 public:
  explicit Keeper(ImportFile& f) : f_(f) {}
  void OnMaster(Master&& m) override { f_.masters.push_back(std::move(m)); }
  void OnVoucher(Voucher&& v) override { f_.vouchers.push_back(std::move(v)); }

 private:
  ImportFile& f_;
};

}  // namespace

ImportFile ParseImportFile(std::string text, const std::filesystem::path& path) {
  ImportFile f;
  f.path = path;
  f.text = AsUtf8(std::move(text));
  Keeper keeper(f);
  Scanner scanner(path, keeper, &f.messages);
  for (std::size_t at = 0; at < f.text.size(); at += kBlock)
    scanner.Feed(std::string_view(f.text).substr(at, kBlock));
  scanner.Finish();
  f.envelope = scanner.envelope();
  return f;
}

namespace {

std::ifstream OpenFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw NotAnImportFile(path, std::string("cannot be read: ") + std::strerror(errno));
  return in;
}

std::string ReadWhole(std::ifstream& in, const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  std::string bytes;
  if (!ec) bytes.resize(static_cast<std::size_t>(size));
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.bad() || static_cast<std::size_t>(in.gcount()) != bytes.size())
    throw NotAnImportFile(path, "cannot be read");
  return bytes;
}

}  // namespace

ImportFile ReadImportFile(const std::filesystem::path& path) {
  std::ifstream in = OpenFile(path);
  return ParseImportFile(ReadWhole(in, path), path);
}

namespace {

// The text of a file as UTF-8, a block at a time (see TextDecoder).
class TextBlocks {
 public:
  explicit TextBlocks(const std::filesystem::path& path) : path_(path), in_(OpenFile(path)) {}

  // The next block; false after the last.
  bool Next(std::string& block) {
    block.clear();
    while (block.empty() && !ended_) {
      raw_.resize(kBlock);
      in_.read(raw_.data(), static_cast<std::streamsize>(raw_.size()));
      if (in_.bad()) throw NotAnImportFile(path_, "cannot be read");
      raw_.resize(static_cast<std::size_t>(in_.gcount()));
      decoder_.Append(raw_, block);
      if (raw_.empty()) {
        decoder_.Finish(block);
        ended_ = true;
      }
    }
    return !block.empty();
  }

 private:
  std::filesystem::path path_;
  std::ifstream in_;
  TextDecoder decoder_;
  std::string raw_;
  bool ended_ = false;
};

}  // namespace

void ScanImportFile(const std::filesystem::path& path, ImportSink& sink) {
  TextBlocks blocks(path);
  Scanner scanner(path, sink, nullptr);
  for (std::string block; blocks.Next(block);) scanner.Feed(block);
  scanner.Finish();
}

struct ImportScanner::Impl {
  Impl(const std::filesystem::path& path, ImportSink& sink) : scanner(path, sink, nullptr) {}
  Scanner scanner;
  TextDecoder decoder;
  std::string text;  // the last piece's text
};

ImportScanner::ImportScanner(const std::filesystem::path& path, ImportSink& sink)
    : impl_(std::make_unique<Impl>(path, sink)) {}
ImportScanner::~ImportScanner() = default;

void ImportScanner::Feed(std::string_view bytes) {
  Impl& i = *impl_;
  i.text.clear();
  i.decoder.Append(bytes, i.text);
  if (!i.text.empty()) i.scanner.Feed(i.text);
}

void ImportScanner::Finish() {
  Impl& i = *impl_;
  i.text.clear();
  i.decoder.Finish(i.text);
  if (!i.text.empty()) i.scanner.Feed(i.text);
  i.scanner.Finish();
}

// ---- The messages a batch at a time ----

namespace {

// Hands on the messages whole, each with its masters and vouchers.
class MessageCollector final : public ImportSink {
 public:
  explicit MessageCollector(std::deque<FileMessage>& out) : out_(out) {}
  void OnMaster(Master&& m) override { current_.masters.push_back(std::move(m)); }
  void OnVoucher(Voucher&& v) override { current_.vouchers.push_back(std::move(v)); }
  void OnMessage(std::string_view text, std::string_view before, int first_line,
                 int last_line) override {
    current_.index = next_++;
    current_.text.assign(text);
    current_.before.assign(before);
    current_.first_line = first_line;
    current_.last_line = last_line;
    out_.push_back(std::move(current_));
    current_ = FileMessage{};
  }

 private:
  std::deque<FileMessage>& out_;
  FileMessage current_;
  std::size_t next_ = 0;
};

// Keeps nothing: the first reading checks the file and counts its messages.
// Hears of every master and voucher of the first read through: what the
// sending needs to know of the file before it starts.
class MessageCounter final : public ImportSink {
 public:
  void OnMaster(Master&& m) override { creates_masters = creates_masters || m.creates; }
  void OnVoucher(Voucher&& v) override {
    const std::string& d = v.date;
    if ((v.creates || v.alters) && d.size() == 8 && std::all_of(d.begin(), d.end(), IsDigit)) Widen(span, d);
  }
  std::optional<DateSpan> span;
  bool creates_masters = false;
};

}  // namespace

struct MessageBatches::Reading {
  explicit Reading(const std::filesystem::path& path)
      : blocks(path), collector(pending), scanner(path, collector, nullptr) {}
  TextBlocks blocks;
  std::deque<FileMessage> pending;  // read, not yet handed on
  MessageCollector collector;
  Scanner scanner;
  bool ended = false;
};

MessageBatches::MessageBatches(const std::filesystem::path& path, std::size_t batch_size)
    : path_(path), batch_size_(std::max<std::size_t>(1, batch_size)) {
  TextBlocks blocks(path);
  MessageCounter counter;
  Scanner scanner(path, counter, nullptr);
  for (std::string block; blocks.Next(block);) scanner.Feed(block);
  scanner.Finish();
  messages_ = scanner.messages();
  voucher_span_ = counter.span;
  creates_masters_ = counter.creates_masters;
  head_ = scanner.Head();
  tail_ = scanner.Tail();
  envelope_ = scanner.envelope();
  company_place_ = scanner.company_place();
  reading_ = std::make_unique<Reading>(path);
}

MessageBatches::~MessageBatches() = default;

void MessageBatches::NameCompany(std::string_view company) {
  if (!company_place_) return;
  const CompanyPlace& p = *company_place_;
  (p.in_tail ? tail_ : head_).replace(p.at, p.length, p.open + EscapeXmlText(company) + p.close);
  company_place_.reset();  // named once
}

bool MessageBatches::Next(std::vector<FileMessage>& batch) {
  batch.clear();
  Reading& r = *reading_;
  std::string block;
  while (r.pending.size() < batch_size_ && !r.ended) {
    if (r.blocks.Next(block)) {
      r.scanner.Feed(block);
    } else {
      r.scanner.Finish();
      r.ended = true;
    }
  }
  while (!r.pending.empty() && batch.size() < batch_size_) {
    batch.push_back(std::move(r.pending.front()));
    r.pending.pop_front();
  }
  return !batch.empty();
}

std::string MessageBatches::Body(const std::vector<FileMessage>& batch) const {
  std::size_t size = head_.size() + tail_.size();
  for (const auto& m : batch) size += m.text.size();
  std::string body;
  body.reserve(size);
  body += head_;
  // The messages stand as the file has them, with what stands between them.
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (i > 0) body += batch[i].before;
    body += batch[i].text;
  }
  body += tail_;
  return body;
}

std::string ImportEnvelope::MissingReport() const {
  if (!report.empty()) return {};
  return std::string(import_data ? "its REQUESTDESC has no REPORTNAME" : "its HEADER has no ID") +
         ", which tells Tally what the file imports (\"All Masters\", \"Vouchers\")";
}

std::string VoucherLabel(const Voucher& v) {
  std::string label = v.type.empty() ? "voucher" : v.type;
  if (!v.number.empty()) {
    label += " " + v.number;
  } else if (!v.tag_name.empty() || !v.tag_value.empty()) {
    label += " with " + (v.tag_name.empty() ? std::string("TAGNAME") : v.tag_name) + " " + v.tag_value;
  } else {
    label += " (no number)";
  }
  const std::string& d = v.date;
  if (d.size() == 8 && std::all_of(d.begin(), d.end(), IsDigit)) {
    label += " of " + d.substr(6, 2) + "-" + d.substr(4, 2) + "-" + d.substr(0, 4);
  } else if (d.empty()) {
    label += " (no date)";
  } else {
    label += " of " + d;
  }
  return label;
}

std::string MasterLabel(const Master& m) {
  std::string word = KindWord(m.kind);
  if (m.kind == MasterKind::kOther) {
    word = AsciiLower(m.element);
  }
  const bool unnamed = m.name.text.find_first_not_of(' ') == std::string::npos;
  return word + (unnamed ? " (no name)" : " \"" + m.name.text + "\"");
}

}  // namespace tally::import_file
