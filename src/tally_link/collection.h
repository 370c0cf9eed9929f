#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dates/date_span.h"

namespace pugi {
class xml_document;
}

namespace tally {

// What the program reads from a company: the objects of one Tally type,
// exported as a collection.
enum class CollectionType {
  kCompany,  // the companies Tally has loaded
  kGroup,
  kLedger,
  kStockGroup,
  kStockItem,
  kUnit,
  kVoucherType,
  kVoucher,
};

// Tally's name of the type: "StockGroup".
const char* CollectionTypeName(CollectionType type);
// The element of one object of the type in Tally's reply: "STOCKGROUP".
std::string CollectionElement(CollectionType type);
// The type whose objects are the masters of an import file's element
// ("LEDGER"); none for an element that is not one of them.
std::optional<CollectionType> CollectionOfMaster(std::string_view element);

// The export request for the objects of a type, with only the fields the
// program needs: the names of masters and companies; the date, type and
// number of vouchers. company names the company the request is for (empty:
// Tally's active company; not sent for the companies themselves); span
// bounds the vouchers by date.
std::string CollectionRequest(CollectionType type, std::string_view company,
                              const std::optional<DateSpan>& span = std::nullopt);

// The envelope of every collection export: the collection `id` of Tally's
// objects of `type`, defined in the request's own TDL by `fields` (lines of
// NATIVEMETHOD and FETCH), for the company (empty: Tally's active one) and,
// with a span, the vouchers of those days.
std::string CollectionExport(std::string_view id, std::string_view type, std::string_view company,
                             const std::optional<DateSpan>& span,
                             const std::vector<std::string>& fields);

// One object of a reply.
struct TallyObject {
  std::string name;  // of a master or company, without Tally's reserved marker
  std::string date, voucher_type, voucher_number;  // of a voucher
};

// What Tally answered to a collection request.
struct CollectionReply {
  // The body was Tally's: an ENVELOPE holding a STATUS, a COLLECTION or a
  // LINEERROR. When false, nothing below was found.
  bool understood = false;
  std::optional<int> status;             // HEADER/STATUS: 1 done
  std::vector<std::string> line_errors;  // Tally's words of refusal
  std::vector<TallyObject> objects;      // in the order of the reply
  std::string excerpt;                   // the start of a body that was not understood
  std::string what;                      // the reply, in words: "Tally's list of vouchers"
  // Why nothing was taken from the reply, said of it: it is cut short, not
  // well-formed, nested deeper than Tally nests, or holds a master without
  // a name (see ParseReply). understood is then false.
  std::string fault;

  // Understood, and no STATUS other than 1 and no LINEERROR.
  bool answered() const;
  // Why a reply is not an answer, for the user.
  std::string Words() const;
};

// Reads Tally's reply to CollectionRequest(type, ...). Never throws. A reply
// that is not whole gives nothing but its fault; a whole one is read
// leniently, as Tally writes: the name of an object as its NAME attribute
// or a NAME child, Tally's reserved marker (&#4;) and other control
// characters dropped, an unescaped "&" taken as itself, UTF-16 with a byte
// order mark. Elements of other types are passed over.
CollectionReply ReadCollectionReply(std::string_view body, CollectionType type);
// The same of a reply already parsed: fault is what ParseReply said of it.
// The texts of the objects are read as ParseReply's default options leave
// them.
CollectionReply ReadCollectionReply(const pugi::xml_document& doc, std::string_view body, std::string fault,
                                    CollectionType type);

// An import envelope's opening (up to its first message) with the company
// named in its SVCURRENTCOMPANY, escaped as any text of a request; a
// STATICVARIABLES block is added to the REQUESTDESC or DESC that has none.
// The opening is returned as it is when it has neither.
std::string NameCompanyInImport(std::string_view opening, std::string_view company);

}  // namespace tally
