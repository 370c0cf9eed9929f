/*
 * Builds the XML requests that ask Tally for a collection of objects, reads the replies, and puts
 * a company's name into the opening of an import envelope. One table, kTypes, supplies the type
 * name, reply element and wording on both sides, so a request and the reading of its reply must be
 * given the same CollectionType. A reply is parsed first, and only one without a fault is walked
 * by Reader, which fills a CollectionReply as it meets elements. That result is then checked for
 * nameless objects and, if nothing in it was recognised, given an excerpt of the body.
 */
#include "tally_link/collection.h"

#include <algorithm>
#include <charconv>
#include <pugixml.hpp>

#include "tally_link/reply_text.h"
#include "tally_link/request_envelope.h"
#include "text/ascii.h"
#include "text/xml_text.h"

namespace tally {
namespace {

struct TypeForm {
  CollectionType type;
  const char* name;     // Tally's type name
  const char* element;  // an import file's master element of the type; "" for none
  const char* plural;   // the objects, in words
};

// Holds one row for each CollectionType. A type added to the enum needs a row here, since Form
// falls back to the first row and would treat the new type as companies.
constexpr TypeForm kTypes[] = {
    {CollectionType::kCompany, "Company", "", "companies"},
    {CollectionType::kGroup, "Group", "GROUP", "groups"},
    {CollectionType::kLedger, "Ledger", "LEDGER", "ledgers"},
    {CollectionType::kStockGroup, "StockGroup", "STOCKGROUP", "stock groups"},
    {CollectionType::kStockItem, "StockItem", "STOCKITEM", "stock items"},
    {CollectionType::kUnit, "Unit", "UNIT", "units"},
    {CollectionType::kVoucherType, "VoucherType", "VOUCHERTYPE", "voucher types"},
    {CollectionType::kVoucher, "Voucher", "", "vouchers"},
};

const TypeForm& Form(CollectionType type) {
  for (const auto& f : kTypes)
    if (f.type == type) return f;
  return kTypes[0];
}

// Setting bit 0x20 folds the case of ASCII letters: 'N' (0x4E) and 'n' (0x6E) both become 0x6E. It
// is meant for tag and attribute names, not for general text, because it also merges some pairs of
// punctuation, such as '@' and '`'.
bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
  return true;
}

std::string AttributeText(const pugi::xml_node& node, std::string_view name) {
  for (const auto& a : node.attributes())
    if (SameWord(a.name(), name)) return CleanReplyText(a.value());
  return {};
}

// The first child element of that name decides, even when its text is empty. A missing child and
// an empty one both give an empty string.
std::string ChildText(const pugi::xml_node& node, std::string_view name) {
  for (const auto& c : node.children())
    if (c.type() == pugi::node_element && SameWord(c.name(), name)) return OwnText(c);
  return {};
}

// The name of a master or company: its NAME attribute, else its first NAME
// child, else the first NAME of its NAME.LIST (or LANGUAGENAME.LIST).
std::string ObjectName(const pugi::xml_node& e) {
  if (std::string n = AttributeText(e, "NAME"); !n.empty()) return n;
  if (std::string n = ChildText(e, "NAME"); !n.empty()) return n;
  // The first list of either kind settles the answer, even if it yields no name. These two tags
  // are matched exactly, while NAME itself is matched in either case. A LANGUAGENAME.LIST without
  // a NAME.LIST gives a null node, which has no children and so an empty name.
  for (const pugi::xml_node& list : e.children()) {
    const std::string_view tag = list.name();
    if (tag == "NAME.LIST") return ChildText(list, "NAME");
    if (tag == "LANGUAGENAME.LIST") return ChildText(list.child("NAME.LIST"), "NAME");
  }
  return {};
}

class Reader {
 public:
  Reader(CollectionReply& r, CollectionType type)
      : r_(r), element_(CollectionElement(type)), type_(type) {}

  // Every element of the answer in document order, but not those inside an
  // object (what an object holds is its own). The walk keeps its place in
  // the tree, not on the stack.
  void Visit(const pugi::xml_node& root) {
    pugi::xml_node e = root.first_child();
    while (e) {
      // Goes down only where Look allows it. Otherwise the inner loop climbs until a node has a
      // next sibling or the root is reached, which ends the walk. An empty root gives a null first
      // child, and the loop never starts.
      if (e.type() == pugi::node_element && Look(e) && e.first_child()) {
        e = e.first_child();
        continue;
      }
      while (e != root && !e.next_sibling()) e = e.parent();
      if (e == root) break;
      e = e.next_sibling();
    }
  }

 private:
  // Takes in one element; whether its children are to be looked at.
  bool Look(const pugi::xml_node& e) {
    const std::string_view name = e.name();
    // This test comes first and returns false, so a nested element of the same name inside an
    // object is not counted as another object.
    if (name == element_) {
      Take(e);
      return false;
    }
    // The company's count of each kind of object (<VOUCHERTYPE>0</VOUCHERTYPE>),
    // which Tally writes before the list: counts, not objects.
    if (name == "CMPINFO") return false;
    if (name == "COLLECTION") {
      r_.understood = true;
    } else if (name == "LINEERROR") {
      r_.line_errors.push_back(Quoted(OwnText(e)));
      r_.understood = true;
    } else if (name == "STATUS" && std::string_view(e.parent().name()) == "HEADER") {
      const std::string text = OwnText(e);
      int v = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
      // The whole text must be a number, so "1" counts and "1x" does not. The first valid status
      // is kept and later ones are ignored.
      if (ec == std::errc() && end == text.data() + text.size() && !r_.status) {
        r_.status = v;
        r_.understood = true;
      }
    } else if (name == "RESPONSE") {
      // Tally's answer to a request it cannot take: "Unknown Request, cannot be processed".
      if (std::string s = OwnText(e); !s.empty()) {
        r_.line_errors.push_back(Quoted(std::move(s)));
        r_.understood = true;
      }
    }
    return true;
  }

  void Take(const pugi::xml_node& e) {
    r_.understood = true;
    TallyObject o;
    // Voucher fields may stay empty without harm to the reply; only a missing name of a master or
    // company makes it faulty.
    if (type_ == CollectionType::kVoucher) {
      o.date = ChildText(e, "DATE");
      o.voucher_type = ChildText(e, "VOUCHERTYPENAME");
      if (o.voucher_type.empty()) o.voucher_type = AttributeText(e, "VCHTYPE");
      o.voucher_number = ChildText(e, "VOUCHERNUMBER");
    } else {
      o.name = ObjectName(e);
    }
    r_.objects.push_back(std::move(o));
  }

  CollectionReply& r_;
  // The tag is worked out once for the walk and compared exactly, in upper case.
  std::string element_;
  CollectionType type_;
};

}  // namespace

const char* CollectionTypeName(CollectionType type) {
  return Form(type).name;
}

std::string CollectionElement(CollectionType type) {
  return AsciiUpper(Form(type).name);
}

std::optional<CollectionType> CollectionOfMaster(std::string_view element) {
  for (const auto& f : kTypes)
    if (*f.element != '\0' && element == f.element) return f.type;
  return std::nullopt;
}

// The company and the dates are escaped here, but id, type and fields are written as they come, so
// callers must pass text that is already valid XML. The id goes both to the request and to the
// NAME of the collection defined below, and the two must agree.
std::string CollectionExport(std::string_view id, std::string_view type, std::string_view company,
                             const std::optional<DateSpan>& span,
                             const std::vector<std::string>& fields) {
  TallyRequest r("Export", "Collection", id);
  r.Line("<DESC>");
  r.Line("<STATICVARIABLES>");
  r.Line("<SVEXPORTFORMAT>$$SysName:XML</SVEXPORTFORMAT>");
  if (!company.empty()) r.Line("<SVCURRENTCOMPANY>" + EscapeXmlText(company) + "</SVCURRENTCOMPANY>");
  if (span) {
    r.Line("<SVFROMDATE>" + EscapeXmlText(span->from) + "</SVFROMDATE>");
    r.Line("<SVTODATE>" + EscapeXmlText(span->to) + "</SVTODATE>");
  }
  r.Line("</STATICVARIABLES>");
  r.Line("<TDL>");
  r.Line("<TDLMESSAGE>");
  r.Line("<COLLECTION NAME=\"" + std::string(id) + "\" ISMODIFY=\"No\">");
  r.Line("<TYPE>" + std::string(type) + "</TYPE>");
  for (const auto& f : fields) r.Line(f);
  r.Line("</COLLECTION>");
  r.Line("</TDLMESSAGE>");
  r.Line("</TDL>");
  r.Line("</DESC>");
  return r.Finish();
}

std::string CollectionRequest(CollectionType type, std::string_view company,
                              const std::optional<DateSpan>& span) {
  // The collection is named after what it holds; Tally knows it only from
  // the TDL of the request itself.
  const std::string id = std::string("Tallyimport") + CollectionTypeName(type) + "s";
  std::vector<std::string> fields;
  if (type == CollectionType::kVoucher)
    fields = {"<NATIVEMETHOD>Date</NATIVEMETHOD>", "<NATIVEMETHOD>VoucherTypeName</NATIVEMETHOD>",
              "<NATIVEMETHOD>VoucherNumber</NATIVEMETHOD>"};
  else
    fields = {"<NATIVEMETHOD>Name</NATIVEMETHOD>"};
  return CollectionExport(id, CollectionTypeName(type),
                          type == CollectionType::kCompany ? std::string_view() : company, span,
                          fields);
}

CollectionReply ReadCollectionReply(std::string_view body, CollectionType type) {
  pugi::xml_document doc;
  std::string fault = ParseReply(body, doc);
  return ReadCollectionReply(doc, body, std::move(fault), type);
}

CollectionReply ReadCollectionReply(const pugi::xml_document& doc, std::string_view body, std::string fault,
                                    CollectionType type) {
  CollectionReply r;
  // Set before the early return, because Words() puts it in front of the fault.
  r.what = std::string("Tally's list of ") + Form(type).plural;
  // Nothing is taken from a reply that is not whole.
  r.fault = std::move(fault);
  if (!r.fault.empty()) return r;
  Reader(r, type).Visit(doc);
  // Every master and company has a name: one without is an element broken.
  const auto nameless = std::find_if(r.objects.begin(), r.objects.end(), [type](const TallyObject& o) {
    return type != CollectionType::kVoucher && o.name.empty();
  });
  if (nameless != r.objects.end()) {
    // A fresh reply drops the objects already gathered and leaves understood false, so a partial
    // list cannot pass for a complete one. If the third of five ledgers has no name, the fault
    // says "element 3 of 5".
    CollectionReply broken;
    broken.what = r.what;
    broken.fault = "holds a " + CollectionElement(type) + " without a name (element " +
                   std::to_string(nameless - r.objects.begin() + 1) + " of " + std::to_string(r.objects.size()) + ")";
    return broken;
  }
  if (!r.understood) r.excerpt = Excerpt(body);
  return r;
}

bool CollectionReply::answered() const {
  // A reply without a STATUS counts as done, so a bare COLLECTION is an answer.
  return understood && status.value_or(1) == 1 && line_errors.empty();
}

// The most basic failure is told first: a fault, then a body not understood, then Tally's own
// errors joined by "; ", and the status only when there are no such errors. An answered reply
// gives an empty string.
std::string CollectionReply::Words() const {
  if (!fault.empty()) return what + " " + fault;
  if (!understood)
    return excerpt.empty() ? "the answer is not a Tally reply: it is empty"
                           : "the answer is not a Tally reply: \"" + excerpt + "\"";
  std::string words;
  for (const auto& e : line_errors) words += (words.empty() ? "" : "; ") + e;
  if (words.empty() && status.value_or(1) != 1)
    words = "Tally answered with status " + std::to_string(*status);
  return words;
}

// Tries the places for the name from the most specific to the least and changes only the first
// that fits: a filled element, a self-closed one, an existing STATICVARIABLES block, then a new
// block. This order avoids adding a second SVCURRENTCOMPANY beside one already there.
std::string NameCompanyInImport(std::string_view opening, std::string_view company) {
  const std::string name = EscapeXmlText(company);
  std::string out(opening);
  const std::string open = "<SVCURRENTCOMPANY>", close = "</SVCURRENTCOMPANY>";
  if (const auto at = out.find(open); at != std::string::npos) {
    const auto from = at + open.size();
    if (const auto to = out.find(close, from); to != std::string::npos) {
      // Only the text between the tags is replaced: for
      // "<SVCURRENTCOMPANY>Old</SVCURRENTCOMPANY>", from lies 18 characters past the opening tag's
      // start and 3 characters are exchanged.
      out.replace(from, to - from, name);
      return out;
    }
  }
  if (const auto at = out.find("<SVCURRENTCOMPANY/>"); at != std::string::npos) {
    out.replace(at, std::string_view("<SVCURRENTCOMPANY/>").size(), open + name + close);
    return out;
  }
  if (const auto at = out.find("</STATICVARIABLES>"); at != std::string::npos) {
    out.insert(at, open + name + close);
    return out;
  }
  for (const char* desc : {"</REQUESTDESC>", "</DESC>"})
    if (const auto at = out.find(desc); at != std::string::npos) {
      out.insert(at, "<STATICVARIABLES>" + open + name + close + "</STATICVARIABLES>");
      return out;
    }
  return out;
}

}  // namespace tally
