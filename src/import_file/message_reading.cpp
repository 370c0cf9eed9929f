/*
 * Turns the text of one TALLYMESSAGE into Master and Voucher values. MessageText::Read walks the
 * text once and reports its elements through MessageReader's Start, Text and End, names in
 * capitals. The reader keeps the open elements in open_ by depth: 0 is the message, 1 a voucher or
 * master, 2 and deeper what it holds. Values are gathered as elements close, and the voucher or
 * master is completed when its depth 1 element ends. Begin has to come before a message, and
 * HandOn after it passes the results to the sink in the order of the text.
 */
#include "import_file/message_reading.h"

#include <algorithm>
#include <cstring>

#include "import_file/names.h"
#include "import_file/xml_words.h"
#include "text/ascii.h"
#include "text/utf.h"

namespace tally::import_file {
namespace {

Name NameOf(std::string_view text) {
  Name n;
  n.text = WithoutReservedMarker(text, &n.reserved);
  return n;
}

// Elements read as masters even when KindOfElement has no kind for them. An element at depth 1
// that is neither here, nor of a known kind, nor a VOUCHER is passed over with all it holds.
bool IsOtherMaster(std::string_view element) {
  static constexpr std::string_view kOthers[] = {"GODOWN",         "STOCKCATEGORY",     "COSTCENTRE", "COSTCATEGORY",
                                                 "CURRENCY",       "VOUCHERTYPE",       "BUDGET",     "EMPLOYEE",
                                                 "ATTENDANCETYPE", "TAXCLASSIFICATION", "PRICELEVEL"};
  return std::find(std::begin(kOthers), std::end(kOthers), element) != std::end(kOthers);
}

// What each kind of master names, and what those names must be; element
// is the index of the element in kLinkElements.
struct Link {
  MasterKind from;
  int element;
  MasterKind to;
  const char* role;
};
constexpr std::string_view kLinkElements[] = {"PARENT", "BASEUNITS", "ADDITIONALUNITS"};
// A kind with several rows gets a reference for each: a unit with BASEUNITS and ADDITIONALUNITS
// refers to two other units. A kind without a row gets none, even where its text has one of these
// elements.
constexpr Link kLinks[] = {
    {MasterKind::kGroup, 0, MasterKind::kGroup, "parent"},
    {MasterKind::kLedger, 0, MasterKind::kGroup, "parent"},
    {MasterKind::kStockGroup, 0, MasterKind::kStockGroup, "parent"},
    {MasterKind::kStockItem, 0, MasterKind::kStockGroup, "parent"},
    {MasterKind::kStockItem, 1, MasterKind::kUnit, "base unit"},
    {MasterKind::kUnit, 1, MasterKind::kUnit, "base unit"},
    {MasterKind::kUnit, 2, MasterKind::kUnit, "additional unit"},
};

// Sets inventory on both outcomes, so it is false for a name that is no entry at all.
bool IsEntry(std::string_view n, bool& inventory) {
  inventory = n == "ALLINVENTORYENTRIES.LIST" || n == "INVENTORYENTRIES.LIST";
  return inventory || n == "LEDGERENTRIES.LIST" || n == "ALLLEDGERENTRIES.LIST";
}

}  // namespace

// Drops whatever an earlier message left, finished or not. open_ keeps its slots, to reuse their
// strings; Start sets the fields of a slot anew when it takes it.
void MessageReader::Begin(std::size_t index) {
  index_ = index;
  depth_ = 0;
  in_ = In::kNothing;
  masters_.clear();
  vouchers_.clear();
  is_master_.clear();
}

// Compares exactly, which works for any case in the file because MessageText puts attribute names
// in capitals. An absent attribute and an empty one both give "", so callers fall back to an
// element in either case.
std::string MessageReader::AttributeOf(const XmlAttribute* a, std::size_t n, std::string_view name) {
  for (std::size_t i = 0; i < n; ++i)
    if (a[i].name == name) return a[i].value;
  return {};
}

void MessageReader::StartVoucher(const XmlAttribute* a, std::size_t n, int line) {
  in_ = In::kVoucher;
  voucher_ = Voucher{};
  voucher_.line = line;
  voucher_.message = index_;
  voucher_.type = AttributeOf(a, n, "VCHTYPE");
  voucher_.date = Trimmed(AttributeOf(a, n, "DATE"));  // the DATE element, where there is one, comes first
  voucher_.tag_name = Trimmed(AttributeOf(a, n, "TAGNAME"));
  voucher_.tag_value = Trimmed(AttributeOf(a, n, "TAGVALUE"));
  action_ = Trimmed(AttributeOf(a, n, "ACTION"));
  objview_ = AttributeOf(a, n, "OBJVIEW");
  // The members outlive the voucher, so without this a value of the voucher before could be taken
  // for this one's.
  for (First* f : {&type_, &number_, &date_, &invoice_, &party_ledger_, &party_name_, &narration_}) f->seen = false;
  pending_.clear();
}

void MessageReader::StartMaster(std::string_view element, const XmlAttribute* a, std::size_t n, int line) {
  in_ = In::kMaster;
  master_ = Master{};
  master_.element = std::string(element);
  master_.kind = KindOfElement(element);
  master_.line = line;
  master_.message = index_;
  master_.name.text = AttributeOf(a, n, "NAME");
  action_attr_ = AttributeOf(a, n, "ACTION");
  name_child_.seen = language_name_.seen = false;
  language_seen_ = name_list_seen_ = false;
  for (auto& l : links_) l.clear();
}

void MessageReader::Start(std::string_view name, const XmlAttribute* attributes, std::size_t count, int line) {
  // The first child decides whether a holder is searched for names: an element turns kPending into
  // kYes here, a text turns it into kNo in Text.
  if (depth_ > 0) {
    Open& holder = open_[depth_ - 1];
    if (!holder.has_child) {
      holder.has_child = true;
      if (holder.search == Search::kPending) holder.search = Search::kYes;
    }
  }
  // Growing open_ can move its elements, so references into it are taken after this line; the
  // holder above has gone out of scope by then.
  if (depth_ == open_.size()) open_.emplace_back();
  Open& e = open_[depth_];
  e.name.assign(name);
  e.line = line;
  e.has_text = e.has_child = e.name_ref = e.gstin = false;
  e.search = Search::kNo;
  e.part = Part::kNone;
  // depth is this element's own index in open_, while depth_ is now the number of open elements.
  const std::size_t depth = depth_++;
  if (depth == 1) {
    if (name == "VOUCHER") {
      StartVoucher(attributes, count, line);
      e.part = Part::kVoucher;
      e.search = Search::kYes;
    } else if (KindOfElement(name) != MasterKind::kOther || IsOtherMaster(name)) {
      StartMaster(name, attributes, count, line);
      e.part = Part::kMaster;
      e.search = Search::kYes;
    }
    return;
  }
  // The message itself, and whatever lies in an element that is neither voucher nor master, needs
  // no more than its slot in open_.
  if (depth < 2 || in_ == In::kNothing) return;
  const Open& holder = open_[depth - 1];
  // The names looked for: in a voucher every ledger and stock item, in a
  // master its GSTINs; in an element whose first child is an element.
  if (holder.search == Search::kYes) {
    if (in_ == In::kVoucher && (name == "LEDGERNAME" || name == "PARTYLEDGERNAME" || name == "STOCKITEMNAME")) {
      e.name_ref = true;
    } else if (in_ == In::kMaster && (name == "PARTYGSTIN" || name == "GSTIN")) {
      e.gstin = true;
    } else {
      // Not known yet whether this element holds elements or text; its first child settles it. An
      // element under a holder that is not searched stays at kNo, and so does all below it.
      e.search = Search::kPending;
    }
  }
  if (in_ == In::kVoucher) {
    bool inventory = false;
    if (depth == 2 && IsEntry(name, inventory)) {
      e.part = Part::kEntry;
      entry_ = Entry{};
      entry_.inventory = inventory;
      entry_.line = line;
      for (First* f : {&entry_name_, &entry_amount_, &billed_, &actual_, &rate_}) f->seen = false;
    } else if (depth == 3 && holder.part == Part::kEntry && entry_.inventory && name == "ACCOUNTINGALLOCATIONS.LIST") {
      e.part = Part::kAllocation;
      allocation_ = Entry{};
      allocation_name_.seen = allocation_amount_.seen = false;
    }
  } else {
    // The first LANGUAGENAME.LIST counts, and in it the first NAME.LIST; names in later ones are
    // not looked at.
    if (depth == 2 && name == "LANGUAGENAME.LIST" && !language_seen_) {
      language_seen_ = true;
      e.part = Part::kLanguage;
    } else if (depth == 3 && holder.part == Part::kLanguage && name == "NAME.LIST" && !name_list_seen_) {
      name_list_seen_ = true;
      e.part = Part::kNameList;
    }
  }
}

void MessageReader::Text(std::string_view text) {
  if (depth_ == 0) return;
  Open& e = open_[depth_ - 1];
  if (!e.has_child) {
    e.has_child = true;
    if (e.search == Search::kPending) e.search = Search::kNo;
  }
  // The first piece of text is kept and later ones are dropped: "A", a comment, then "B" leaves
  // "A".
  if (!e.has_text) {
    e.text.assign(text);
    e.has_text = true;
  }
}

// Called as an element below the voucher closes. Names become references at any searched depth,
// while the voucher's own fields are taken from depth 2, an entry's from depth 3 and an
// allocation's from depth 4.
void MessageReader::EndInVoucher(const Open& e, const Open& holder, std::size_t depth) {
  Voucher& v = voucher_;
  if (e.name_ref) {
    // A slot's text may be left from an earlier element, so it counts only when has_text is set.
    const std::string_view text = e.has_text ? std::string_view(e.text) : std::string_view();
    if (Trimmed(WithoutReservedMarker(text)).empty()) {
      v.empty_name_lines.push_back(e.line);
    } else {
      const bool stock = e.name == "STOCKITEMNAME";
      v.references.push_back({stock ? MasterKind::kStockItem : MasterKind::kLedger, NameOf(text), "", e.line});
      // pending_ grows in step with references: the same index in both is the same name.
      // EndVoucher relies on this to choose the role, left empty above.
      pending_.push_back({e.name == "PARTYLEDGERNAME", holder.name == "ACCOUNTINGALLOCATIONS.LIST",
                          holder.name == "LEDGERENTRIES.LIST"});
    }
  }
  const std::string_view n = e.name;
  if (depth == 2) {
    if (n == "VOUCHERTYPENAME")
      type_.Take(e);
    else if (n == "VOUCHERNUMBER")
      number_.Take(e);
    else if (n == "DATE")
      date_.Take(e);
    else if (n == "ISINVOICE")
      invoice_.Take(e);
    else if (n == "PARTYLEDGERNAME")
      party_ledger_.Take(e);
    else if (n == "PARTYNAME")
      party_name_.Take(e);
    else if (n == "NARRATION")
      narration_.Take(e);
    else if (n == "PARTYGSTIN")
      v.gstins.push_back(e.has_text ? e.text : std::string());
    if (e.part == Part::kEntry) {
      Entry& entry = entry_;
      // name and amount stay without a value when their element did not come, which tells an
      // absent line from an empty one.
      if (entry_name_.seen) entry.name = entry_name_.text;
      if (entry_amount_.seen) entry.amount = entry_amount_.text;
      if (entry.inventory) {
        entry.quantity = Trimmed(billed_.text_or_empty());
        // A blank BILLEDQTY counts as none: with BILLEDQTY " " and ACTUALQTY "5 Nos" the quantity
        // is "5 Nos".
        if (entry.quantity.empty()) entry.quantity = Trimmed(actual_.text_or_empty());
        entry.rate = Trimmed(rate_.text_or_empty());
      }
      v.entries.push_back(std::move(entry));
    }
  } else if (depth == 3 && holder.part == Part::kEntry) {
    // A LEDGERNAME straight inside an inventory entry is not the entry's name, though it is still
    // among the voucher's references.
    if (n == (entry_.inventory ? "STOCKITEMNAME" : "LEDGERNAME"))
      entry_name_.Take(e);
    else if (n == "AMOUNT")
      entry_amount_.Take(e);
    else if (entry_.inventory && n == "BILLEDQTY")
      billed_.Take(e);
    else if (entry_.inventory && n == "ACTUALQTY")
      actual_.Take(e);
    else if (entry_.inventory && n == "RATE")
      rate_.Take(e);
    if (e.part == Part::kAllocation) {
      if (allocation_name_.seen) allocation_.name = allocation_name_.text;
      if (allocation_amount_.seen) allocation_.amount = allocation_amount_.text;
      entry_.allocations.push_back(std::move(allocation_));
    }
  } else if (depth == 4 && holder.part == Part::kAllocation) {
    if (n == "LEDGERNAME")
      allocation_name_.Take(e);
    else if (n == "AMOUNT")
      allocation_amount_.Take(e);
  }
}

void MessageReader::EndInMaster(const Open& e, const Open& holder, std::size_t depth) {
  if (e.gstin) master_.gstins.push_back(e.has_text ? e.text : std::string());
  const std::string_view n = e.name;
  if (depth == 2) {
    if (n == "NAME") name_child_.Take(e);
    // The 3 is the length of kLinkElements and has to change with it. Empty elements are left out,
    // so an empty PARENT makes no reference.
    for (int i = 0; i < 3; ++i)
      if (n == kLinkElements[i] && e.has_text && !e.text.empty()) links_[i].emplace_back(e.text, e.line);
  } else if (depth == 4 && holder.part == Part::kNameList && n == "NAME") {
    language_name_.Take(e);
  }
}

// Runs when the whole voucher has been read, because the party and ISINVOICE, on which the roles
// depend, may stand after the entries that use them.
void MessageReader::EndVoucher() {
  Voucher& v = voucher_;
  if (v.type.empty()) v.type = type_.text_or_empty();
  v.number = Trimmed(number_.text_or_empty());
  // The DATE element's, else the attribute's.
  if (const std::string element_date = Trimmed(date_.text_or_empty()); !element_date.empty()) v.date = element_date;
  v.alters = SameWord(action_, "Alter");
  v.creates = !v.alters && !SameWord(action_, "Delete") && !SameWord(action_, "Cancel");
  v.invoice = SameWord(Trimmed(invoice_.text_or_empty()), "Yes") || objview_ == "Invoice Voucher View";
  v.party = party_ledger_.text_or_empty();
  if (v.party.empty()) v.party = party_name_.text_or_empty();
  v.narration = narration_.text_or_empty();
  // With PARTYLEDGERNAME "Cash", a LEDGERNAME "Cash" in an entry also gets the role "party".
  // Without a party the key is empty and is not compared.
  const std::string party_key = TallyNameKey(WithoutReservedMarker(v.party));
  for (std::size_t i = 0; i < v.references.size(); ++i) {
    Reference& r = v.references[i];
    const Pending& p = pending_[i];
    // The order of the tests matters: an item named like the party stays a stock item, and the
    // party's own line in an invoice is not called a bill sundry.
    if (r.kind == MasterKind::kStockItem) {
      r.role = "stock item";
    } else if (p.party_element || (!party_key.empty() && TallyNameKey(r.name.text) == party_key)) {
      r.role = "party";
    } else if (p.in_allocation) {
      r.role = "allocation";
    } else if (v.invoice && p.in_ledger_entries) {
      r.role = "bill sundry";
    } else {
      r.role = "ledger";
    }
  }
  vouchers_.push_back(std::move(v));
  is_master_.push_back(false);
}

void MessageReader::EndMaster() {
  Master& m = master_;
  std::string name = std::move(m.name.text);
  // The NAME attribute comes first, then the name in LANGUAGENAME.LIST, then a NAME element
  // directly in the master. The reserved-name marker is taken off after the choice, whichever it
  // is.
  if (name.empty()) name = language_name_.text_or_empty();
  if (name.empty()) name = name_child_.text_or_empty();
  m.name = NameOf(name);
  m.creates = !SameWord(action_attr_, "Alter") && !SameWord(action_attr_, "Delete");
  // The references of each link in turn, each in the order of the text.
  for (const Link& link : kLinks) {
    if (link.from != m.kind) continue;
    for (const auto& [text, line] : links_[link.element])
      m.references.push_back({link.to, NameOf(text), link.role, line});
  }
  masters_.push_back(std::move(m));
  is_master_.push_back(true);
}

void MessageReader::End() {
  if (depth_ == 0) return;
  const std::size_t depth = --depth_;
  // Lowering depth_ does not remove the slot, so e stays valid until the next Start takes it.
  const Open& e = open_[depth];
  if (depth >= 2 && in_ != In::kNothing) {
    if (in_ == In::kVoucher)
      EndInVoucher(e, open_[depth - 1], depth);
    else
      EndInMaster(e, open_[depth - 1], depth);
  }
  if (depth == 1) {
    if (e.part == Part::kVoucher) EndVoucher();
    if (e.part == Part::kMaster) EndMaster();
    // A message may hold several vouchers and masters; this keeps the next element at depth 1 from
    // being read as part of the one just closed.
    in_ = In::kNothing;
  }
}

// is_master_ restores the order that the two vectors lose: true, false, true hands on masters_[0],
// vouchers_[0], masters_[1]. The vectors are cleared because their elements have been moved from.
void MessageReader::HandOn(ImportSink& sink) {
  std::size_t m = 0, v = 0;
  for (const bool master : is_master_) {
    if (master)
      sink.OnMaster(std::move(masters_[m++]));
    else
      sink.OnVoucher(std::move(vouchers_[v++]));
  }
  masters_.clear();
  vouchers_.clear();
  is_master_.clear();
}

// ---- The text read straight through ----

namespace {

// What a byte may be in a name: its start, or any of it after that; and
// which bytes of a name are small letters (kName | kSmall).
constexpr unsigned char kName = 1, kSmall = 2;
struct NameBytes {
  bool start[256] = {}, rest[256] = {};
  unsigned char kind[256] = {};
  constexpr NameBytes() {
    for (int c = 0; c < 256; ++c) {
      // Bytes from 0x80 up are the parts of UTF-8 characters beyond ASCII; all are taken as name
      // bytes without decoding them.
      start[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
      rest[c] = start[c] || (c >= '0' && c <= '9') || c == '-' || c == '.';
      kind[c] = static_cast<unsigned char>((rest[c] ? kName : 0) | (c >= 'a' && c <= 'z' ? kSmall : 0));
    }
  }
};
constexpr NameBytes kNameBytes;
// char may be signed, and a byte from 0x80 up would then be a negative index without the cast.
bool IsNameStart(char c) { return kNameBytes.start[static_cast<unsigned char>(c)]; }
bool IsNameChar(char c) { return kNameBytes.rest[static_cast<unsigned char>(c)]; }
char Upper(char c) { return AsciiUpper(c); }

// Two names as Tally reads them, ASCII letters without regard to case.
bool SameName(std::string_view a, std::string_view b) { return SameAsciiNoCase(a, b); }

// A reference at text[i] ('&'): appends what it stands for and moves i past
// it; false for one this reading does not take.
bool AppendReference(std::string_view text, std::size_t& i, std::string& out) {
  const std::size_t semi = text.find(';', i + 1);
  // The limit keeps a stray '&' from being paired with a distant ';'. The longest hexadecimal
  // form, "&#x10FFFF;", has its ';' at 9.
  if (semi == std::string_view::npos || semi - i > 10) return false;
  const std::string_view ref = text.substr(i + 1, semi - i - 1);
  i = semi + 1;
  // The comma operator appends first and then gives true as the result.
  if (ref == "amp") return out += '&', true;
  if (ref == "lt") return out += '<', true;
  if (ref == "gt") return out += '>', true;
  if (ref == "quot") return out += '"', true;
  if (ref == "apos") return out += '\'', true;
  if (ref.size() < 2 || ref[0] != '#') return false;
  const bool hex = ref[1] == 'x';
  const std::string_view digits = ref.substr(hex ? 2 : 1);
  // Six digits keep cp at 0xFFFFFF or below, so it cannot overflow before the range test. "&#x41;"
  // gives 4 * 16 + 1 = 65, "A".
  if (digits.empty() || digits.size() > 6) return false;
  char32_t cp = 0;
  for (const char c : digits) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f')
      d = (c | 0x20) - 'a' + 10;
    else
      return false;
    cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(d);
  }
  // Zero, surrogate halves and values beyond Unicode are refused. Other control characters pass,
  // so "&#4;" puts the character 4 into the value.
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  AppendUtf8(out, cp);
  return true;
}

// The value of a text or an attribute as XML gives it: references
// replaced; a line break (CR LF, or CR alone) made LF in a text, and a
// blank other than a space made a space in an attribute.
bool Decode(std::string_view raw, bool attribute, std::string& out) {
  // Most values hold nothing to replace: up to the first that does, they
  // are taken as they are.
  const auto plain_end = std::find_if(raw.begin(), raw.end(), [](char c) {
    return c == '&' || c == '\0' || c == '\r' || c == '\n' || c == '\t';
  });
  out.assign(raw.begin(), plain_end);
  for (auto i = static_cast<std::size_t>(plain_end - raw.begin()); i < raw.size();) {
    const char c = raw[i];
    if (c == '&') {
      // What a reference stands for is appended as it is: "&#10;" in an attribute stays a line
      // feed, while a line feed written there becomes a space.
      if (!AppendReference(raw, i, out)) return false;
      continue;
    }
    if (c == '\0') return false;
    ++i;
    if (c == '\r') {
      // CR LF is one break: "a", CR, LF, "b" gives one LF between them in a text and one space in
      // an attribute.
      if (i < raw.size() && raw[i] == '\n') ++i;
      out += attribute ? ' ' : '\n';
    } else if (attribute && (c == '\n' || c == '\t')) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return true;
}

int Breaks(const char* from, const char* to) { return static_cast<int>(std::count(from, to, '\n')); }

}  // namespace

// True when the text is exactly one element that this reading takes in full; breaks is set only if
// the message's end is reached. The reader gets its calls along the way, so after false it may
// hold part of a message and needs Begin before it is used again.
bool MessageText::Read(std::string_view text, int first_line, MessageReader& reader, int& breaks) {
  p_ = text.data();
  end_ = p_ + text.size();
  line_ = first_line;
  reader_ = &reader;
  started_ = false;
  open_.clear();
  while (p_ < end_) {
    if (*p_ != '<') {
      if (!TextUpToTag()) return false;
      continue;
    }
    if (end_ - p_ < 2) return false;
    const char c = p_[1];
    bool ok;
    if (c == '/') {
      ok = EndTag();
    } else if (c == '!') {
      ok = CommentOrCdata();
    } else {
      ok = StartTag();
    }
    if (!ok) return false;
    if (open_.empty()) {  // the message's end
      breaks = line_ - first_line;
      // Anything after the closing tag, even a blank, makes the result false.
      return p_ == end_;
    }
  }
  return false;
}

bool MessageText::TextUpToTag() {
  if (open_.empty()) return false;
  // A line break alone between two tags, as the program writes them.
  if (end_ - p_ > 2 && p_[0] == '\r' && p_[1] == '\n' && p_[2] == '<') {
    ++line_;
    p_ += 2;
    return true;
  }
  // Texts are short: one pass to the tag, that also tells what is in them.
  const char* lt = p_;
  bool blank = true, plain = true;
  for (; lt != end_ && *lt != '<'; ++lt) {
    const char c = *lt;
    if (c == '\n') ++line_;
    if (!IsSpace(c)) blank = false;
    if (c == '&' || c == '\r' || c == '\0') plain = false;
  }
  if (lt == end_) return false;
  const std::string_view raw(p_, static_cast<std::size_t>(lt - p_));
  p_ = lt;
  // Blank text is not reported, so the indentation before a first child element does not count as
  // the holder's first child and does not stop the search for names.
  if (blank) return true;
  if (plain) {
    reader_->Text(raw);
    return true;
  }
  if (!Decode(raw, false, value_)) return false;
  reader_->Text(value_);
  return true;
}

bool MessageText::CommentOrCdata() {
  const std::string_view rest(p_, static_cast<std::size_t>(end_ - p_));
  if (open_.empty()) return false;
  if (rest.starts_with("<!--")) {
    // The search starts after the four characters of "<!--", so that "<!-->" is not taken for a
    // comment that is already closed.
    const std::size_t close = rest.find("-->", 4);
    if (close == std::string_view::npos) return false;
    line_ += Breaks(p_, p_ + close);
    p_ += close + 3;
    return true;
  }
  if (rest.starts_with("<![CDATA[")) {
    const std::size_t close = rest.find("]]>", 9);
    if (close == std::string_view::npos) return false;
    const std::string_view raw = rest.substr(9, close - 9);
    line_ += Breaks(raw.data(), raw.data() + raw.size());
    p_ += close + 3;
    if (raw.find('\0') != std::string_view::npos) return false;
    value_.clear();
    // References are not replaced in CDATA, so "&amp;" stays five characters; only the line breaks
    // are made LF.
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '\r') {
        value_ += raw[i];
        continue;
      }
      value_ += '\n';
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    }
    reader_->Text(value_);
    return true;
  }
  return false;
}

// A name from q, in capitals into out; false without one.
bool MessageText::NameAt(const char*& q, std::string& out) const {
  if (q == end_ || !IsNameStart(*q)) return false;
  const char* const start = q;
  while (q != end_ && IsNameChar(*q)) ++q;
  out.resize(static_cast<std::size_t>(q - start));
  std::transform(start, q, out.begin(), Upper);
  return true;
}

bool MessageText::EndTag() {
  const char* q = p_ + 2;
  if (open_.empty()) return false;
  // The end tag as the start tag wrote the name, the form of every file
  // the program writes.
  const std::string_view open = open_.back();
  // The length is tested first, so that q[open.size()] lies within the text. An end tag that fails
  // here, such as one in another case, is compared again below.
  if (static_cast<std::size_t>(end_ - q) > open.size() && q[open.size()] == '>' &&
      std::memcmp(q, open.data(), open.size()) == 0) {
    open_.pop_back();
    p_ = q + open.size() + 1;
    reader_->End();
    return true;
  }
  if (q == end_ || !IsNameStart(*q)) return false;
  const char* const start = q;
  while (q != end_ && IsNameChar(*q)) ++q;
  if (q == end_ || *q != '>') return false;
  const std::string_view name(start, static_cast<std::size_t>(q - start));
  if (name != open_.back() && !SameName(open_.back(), name)) return false;
  open_.pop_back();
  p_ = q + 1;
  reader_->End();
  return true;
}

bool MessageText::StartTag() {
  if (open_.empty() && started_) return false;  // a second element beside the message
  const char* q = p_ + 1;
  // Taken before the attributes are read, whose line breaks move line_ on, so the element is
  // reported at the line of its '<'.
  const int line = line_;
  if (q == end_ || !IsNameStart(*q)) return false;
  unsigned char seen = 0;  // kSmall: not in capitals, as Tally writes names; else the text's own is the name
  for (; q != end_; ++q) {
    const unsigned char kind = kNameBytes.kind[static_cast<unsigned char>(*q)];
    if (kind == 0) break;
    // Collects the bits of all the name's bytes: "VOUCHER" gives 1 and is used from the text
    // without a copy, "Voucher" gives 3 and is copied in capitals.
    seen |= kind;
  }
  const bool capitals = (seen & kSmall) == 0;
  const std::string_view raw_name(p_ + 1, static_cast<std::size_t>(q - p_ - 1));
  std::string_view name = raw_name;
  if (!capitals) {
    name_.resize(raw_name.size());
    std::transform(raw_name.begin(), raw_name.end(), name_.begin(), Upper);
    name = name_;
  }
  std::size_t count = 0;
  bool empty = false;
  for (;;) {
    if (q == end_) return false;
    if (*q == '>') break;
    if (*q == '/') {
      if (q + 1 == end_ || q[1] != '>') return false;
      empty = true;
      ++q;
      break;
    }
    // A blank has to stand before each attribute: in a="1"b="2" the b is refused here.
    if (!IsSpace(*q)) return false;
    while (q != end_ && IsSpace(*q)) {
      if (*q == '\n') ++line_;
      ++q;
    }
    if (q == end_) return false;
    if (*q == '>' || *q == '/') continue;
    // The slots are reused from tag to tag to keep their strings, so those from count on hold old
    // values; the reader is given count for that reason.
    if (count == attributes_.size()) attributes_.emplace_back();
    XmlAttribute& a = attributes_[count++];
    if (!NameAt(q, a.name) || q == end_ || *q != '=') return false;
    ++q;
    if (q == end_ || (*q != '"' && *q != '\'')) return false;
    const char quote = *q++;
    const char* const close = static_cast<const char*>(std::memchr(q, quote, static_cast<std::size_t>(end_ - q)));
    if (close == nullptr) return false;
    const std::string_view raw(q, static_cast<std::size_t>(close - q));
    // XML allows no plain '<' in an attribute's value; finding one usually means that a closing
    // quote is missing.
    if (raw.find('<') != std::string_view::npos) return false;
    line_ += Breaks(q, close);
    if (!Decode(raw, true, a.value)) return false;
    q = close + 1;
  }
  p_ = q + 1;
  started_ = true;
  reader_->Start(name, attributes_.data(), count, line);
  // An empty element gets both calls at once and never enters open_. If it is the message itself,
  // open_ stays empty and Read ends there.
  if (empty) {
    reader_->End();
  } else {
    // The name is kept as written, for EndTag's quick comparison. It is a view into the message's
    // text, which stays in place during Read, whereas name_ is overwritten by the next tag with
    // small letters.
    open_.push_back(raw_name);
  }
  return true;
}

}  // namespace tally::import_file
