/*
 * Checks the reading half of the Tally link from request text up to objects fetched over HTTP.
 * Most tests need no server: they compare the text that CollectionRequest builds, feed
 * hand-written envelopes to ReadCollectionReply, and call NameCompanyInImport and ChooseCompany on
 * plain values. The last test joins the pieces, with a TallyLink that asks a TallyStandin for
 * companies and masters while the test counts connections. Tables put each input beside its
 * expected result, and where a row is traced, the trace tells which one failed, since a loop
 * reports the same line for each.
 */
#include <gtest/gtest.h>

#include "support/fixtures.h"
#include "tally_link/collection.h"
#include "tally_link/link.h"
#include "tally_link/reply_text.h"
#include "tally_link/tally_standin.h"

namespace tally {
namespace {

// The name holds &, < and >, which cannot stand raw in XML text, so the golden file pins their
// escaping along with the company and the span of dates.
TEST(CollectionRequest, VouchersOfACompanyAndASpanAsTheExpectedFile) {
  test::ExpectSameAsGolden(CollectionRequest(CollectionType::kVoucher, "Shah & Sons <Pune>",
                                             DateSpan{"20260401", "20260430"}),
                           "tally_link/golden/voucher-request.xml");
}

// Runs the seven master types through one loop, so that the company type, the one exception, is
// tested by the same lines as the rest.
TEST(CollectionRequest, EachTypeOfMasterAsksForNamesOnly) {
  for (const auto type : {CollectionType::kCompany, CollectionType::kGroup, CollectionType::kLedger,
                          CollectionType::kStockGroup, CollectionType::kStockItem, CollectionType::kUnit,
                          CollectionType::kVoucherType}) {
    SCOPED_TRACE(CollectionTypeName(type));
    const std::string r = CollectionRequest(type, "Acme");
    // The text sought runs unbroken from TYPE to the closing COLLECTION tag, line ends included. A
    // second NATIVEMETHOD, before or after Name, would therefore fail the test, as would a changed
    // order.
    EXPECT_NE(r.find(std::string("<TYPE>") + CollectionTypeName(type) + "</TYPE>\r\n<NATIVEMETHOD>Name</NATIVEMETHOD>\r\n"
                     "</COLLECTION>"),
              std::string::npos) << r;
    // The companies are Tally's, not a company's.
    EXPECT_EQ(r.find("<SVCURRENTCOMPANY>Acme</SVCURRENTCOMPANY>") != std::string::npos,
              type != CollectionType::kCompany);
    // No span was passed for these, and without one the request must have no start date at all,
    // not an empty element.
    EXPECT_EQ(r.find("SVFROMDATE"), std::string::npos);
  }
  // An empty company name leaves the whole element out, even for a type that otherwise carries it.
  EXPECT_EQ(CollectionRequest(CollectionType::kLedger, "").find("SVCURRENTCOMPANY"), std::string::npos);
}

// Wraps a collection's inner XML in the header and body of a reply. Status "1" stands for success
// and is the default; the refusal cases pass "0" to get a well-formed reply that still has to
// count as refused.
std::string Envelope(const std::string& collection, const std::string& status = "1") {
  return "<ENVELOPE><HEADER><VERSION>1</VERSION><STATUS>" + status +
         "</STATUS></HEADER><BODY><DATA><COLLECTION>" + collection + "</COLLECTION></DATA></BODY></ENVELOPE>";
}

TEST(CollectionReply, ReadsNamesAsTallyWritesThem) {
  // Each row is another place or spelling of a name. With several NAMEs in a list the first wins,
  // so Dealers is kept and Agents dropped. The marker &#4; goes together with the space after it,
  // leaving "Not Applicable". The \x01 row holds a real control byte and a bare ampersand, both
  // illegal in XML, and still has to be read.
  const struct {
    const char* what;
    std::string body;
    CollectionType type;
    // The names expected, in the order of the reply; an object of another type in the same body
    // must add nothing here.
    std::vector<std::string> names;
  } cases[] = {
      {"attribute", Envelope("<LEDGER NAME=\"Cash\" RESERVEDNAME=\"\"><PARENT>Cash-in-Hand</PARENT></LEDGER>"
                             "<LEDGER NAME=\"IGST &amp; Cess\"/>"),
       CollectionType::kLedger, {"Cash", "IGST & Cess"}},
      {"child", Envelope("<COMPANY><NAME TYPE=\"String\">Acme Traders</NAME></COMPANY>"), CollectionType::kCompany,
       {"Acme Traders"}},
      {"name list", Envelope("<GROUP><LANGUAGENAME.LIST><NAME.LIST><NAME>Dealers</NAME><NAME>Agents</NAME>"
                             "</NAME.LIST></LANGUAGENAME.LIST></GROUP>"),
       CollectionType::kGroup, {"Dealers"}},
      {"reserved marker", Envelope("<UNIT NAME=\"&#4; Not Applicable\"/><GROUP NAME=\"&#4; Primary\"/>"),
       CollectionType::kUnit, {"Not Applicable"}},
      {"raw ampersand and control bytes", Envelope("<STOCKGROUP NAME=\"Nuts & Bolts\x01\"/>"),
       CollectionType::kStockGroup, {"Nuts & Bolts"}},
      {"other types passed over", Envelope("<LEDGER NAME=\"Sales\"/><STOCKITEM NAME=\"Bolt\"/>"),
       CollectionType::kStockItem, {"Bolt"}},
      {"empty collection", Envelope(""), CollectionType::kLedger, {}},
      {"no header", "<ENVELOPE><BODY><DATA><COLLECTION><UNIT NAME=\"Nos\"/></COLLECTION></DATA></BODY></ENVELOPE>",
       CollectionType::kUnit, {"Nos"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CollectionReply r = ReadCollectionReply(c.body, c.type);
    // This holds for the empty collection too: a list with nothing in it is an answer, and must
    // not be confused with a refusal.
    EXPECT_TRUE(r.answered()) << r.Words();
    std::vector<std::string> names;
    // Copied out so that one comparison covers count, order and spelling, and a failure prints
    // both lists.
    for (const auto& o : r.objects) names.push_back(o.name);
    EXPECT_EQ(names, c.names);
  }
}

// Tally's reply to a collection starts with CMPINFO, the company's count of
// each kind of object (<VOUCHERTYPE>0</VOUCHERTYPE>): counts, not objects.
TEST(CollectionReply, TheCountsOfCmpinfoAreNotObjects) {
  // Builds a reply whose CMPINFO uses the very tag names of real objects. The same count goes into
  // each kind but COMPANY, which stays 0, so whichever type a row asks for, an element of that
  // name lies in wait outside COLLECTION.
  const auto reply = [](const std::string& counts, const std::string& collection) {
    return "<ENVELOPE><HEADER><VERSION>1</VERSION><STATUS>1</STATUS></HEADER><BODY><DESC><CMPINFO><COMPANY>0"
           "</COMPANY><GROUP>" + counts + "</GROUP><LEDGER>" + counts + "</LEDGER><STOCKGROUP>" + counts +
           "</STOCKGROUP><STOCKITEM>" + counts + "</STOCKITEM><VOUCHERTYPE>" + counts + "</VOUCHERTYPE><UNIT>" +
           counts + "</UNIT><VOUCHER>" + counts + "</VOUCHER></CMPINFO></DESC><DATA><COLLECTION>" + collection +
           "</COLLECTION></DATA></BODY></ENVELOPE>";
  };
  // With count "0" and an empty collection, a reader that matched tags anywhere would find one
  // object instead of none. In the STOCKITEM row it would find three: Bolt, Nut and the count
  // itself.
  const struct {
    CollectionType type;
    std::string counts, collection;
    std::size_t objects;
  } cases[] = {
      {CollectionType::kVoucherType, "0", "", 0},
      {CollectionType::kVoucher, "0", "", 0},
      {CollectionType::kLedger, "0", "", 0},
      {CollectionType::kCompany, "0", "", 0},
      {CollectionType::kStockItem, "2", "<STOCKITEM NAME=\"Bolt\"/><STOCKITEM NAME=\"Nut\"/>", 2},
      {CollectionType::kVoucher, "1",
       "<VOUCHER VCHTYPE=\"Sales\"><DATE>20260401</DATE><VOUCHERNUMBER>1</VOUCHERNUMBER></VOUCHER>", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(CollectionTypeName(c.type)) + " " + c.counts);
    const CollectionReply r = ReadCollectionReply(reply(c.counts, c.collection), c.type);
    EXPECT_TRUE(r.answered()) << r.Words();
    EXPECT_EQ(r.objects.size(), c.objects);
  }
}

// The two vouchers differ on purpose. The first gives its type both as an attribute and as
// VOUCHERTYPENAME; the second has the attribute alone, and spaces around its number that must be
// trimmed, " 7 " to "7".
TEST(CollectionReply, ReadsVouchersAndUtf16) {
  const std::string utf8 = Envelope(
      "<VOUCHER REMOTEID=\"x\" VCHTYPE=\"Sales\" ACTION=\"Create\"><DATE TYPE=\"Date\">20260401</DATE>"
      "<VOUCHERTYPENAME>Sales</VOUCHERTYPENAME><VOUCHERNUMBER>INV/001</VOUCHERNUMBER>"
      "<ALLLEDGERENTRIES.LIST><LEDGERNAME>Cash</LEDGERNAME></ALLLEDGERENTRIES.LIST></VOUCHER>"
      "<VOUCHER VCHTYPE=\"Receipt\"><DATE>20260402</DATE><VOUCHERNUMBER> 7 </VOUCHERNUMBER></VOUCHER>");
  // FF FE is the byte order mark of little-endian UTF-16, so the low byte of each unit comes first
  // below.
  std::string utf16 = "\xFF\xFE";
  // Following each byte with a zero is a correct conversion only because the text is plain ASCII;
  // a character outside it would need real decoding.
  for (const char c : utf8) {
    utf16 += c;
    // Appended as a char: as a string literal, the zero would end the string and nothing would be
    // added.
    utf16 += '\0';
  }
  // Both encodings must give the same objects, so one set of expectations serves them.
  for (const std::string& body : {utf8, utf16}) {
    const CollectionReply r = ReadCollectionReply(body, CollectionType::kVoucher);
    ASSERT_TRUE(r.answered()) << r.Words();
    // Asserted, not just expected, because the lines below index both objects.
    ASSERT_EQ(r.objects.size(), 2u);
    EXPECT_EQ(r.objects[0].date, "20260401");
    EXPECT_EQ(r.objects[0].voucher_type, "Sales");
    EXPECT_EQ(r.objects[0].voucher_number, "INV/001");
    EXPECT_EQ(r.objects[1].voucher_type, "Receipt");  // from the attribute
    EXPECT_EQ(r.objects[1].voucher_number, "7");
  }
}

TEST(CollectionReply, RefusalsAndWhatIsNotTallys) {
  const struct {
    std::string body;
    // True when the reply is Tally's own, even though it refuses; false when something else
    // answered, or nothing did. Words() depends on it: Tally's words are given as they are, while
    // a foreign body is quoted after a lead-in.
    bool understood;
    // A LINEERROR or RESPONSE supplies its own text. Status 0 with no such text falls back to
    // naming the status, so the words are not left blank.
    std::string words;
  } cases[] = {
      {"<ENVELOPE><HEADER><VERSION>1</VERSION><STATUS>0</STATUS></HEADER><BODY><DATA><LINEERROR>Could not set "
       "'SVCurrentCompany' to 'Acme'</LINEERROR></DATA></BODY></ENVELOPE>",
       true, "Could not set 'SVCurrentCompany' to 'Acme'"},
      {Envelope("", "0"), true, "Tally answered with status 0"},
      {"<RESPONSE>Unknown Request, cannot be processed</RESPONSE>", true, "Unknown Request, cannot be processed"},
      {"", false, "the answer is not a Tally reply: it is empty"},
      {"<html><body>Bad gateway</body></html>", false,
       "the answer is not a Tally reply: \"<html><body>Bad gateway</body></html>\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const CollectionReply r = ReadCollectionReply(c.body, CollectionType::kLedger);
    // False for both kinds of failure, which is why understood is checked separately.
    EXPECT_FALSE(r.answered());
    EXPECT_EQ(r.understood, c.understood);
    EXPECT_EQ(r.Words(), c.words);
  }
}

// Nested deeper than Tally nests, a list gives nothing, and reading it
// takes no stack for its depth; a refusal's words are quoted up to a few
// hundred bytes.
TEST(CollectionReply, ADeepListIsRefusedAndWordsAreCut) {
  // Openings and closings are added in step, so the tags match and depth is the one thing wrong
  // with the body. A reader that recursed once per element could exhaust its stack on a million of
  // them.
  std::string opens, closes;
  for (int i = 0; i < 1'000'000; ++i) {
    opens += "<a>";
    closes += "</a>";
  }
  const CollectionReply r = ReadCollectionReply(
      Envelope(opens + "<LEDGER NAME=\"Cash\"><LEDGER NAME=\"inner\"/></LEDGER>" + closes), CollectionType::kLedger);
  // The envelope's status is 1, yet the reply must not pass for an answer; otherwise a caller
  // would take the empty list to mean a company without ledgers.
  EXPECT_FALSE(r.answered());
  EXPECT_TRUE(r.objects.empty());
  EXPECT_EQ(r.Words(), "Tally's list of ledgers is nested more than 100 elements deep, as no reply of Tally's is");
  const CollectionReply refused =
      ReadCollectionReply("<RESPONSE>" + std::string(5000, 'w') + "</RESPONSE>", CollectionType::kLedger);
  // Of the 5000 letters the first kMaxQuotedWords are kept, and the dots come on top of that limit
  // rather than within it.
  EXPECT_EQ(refused.Words(), std::string(kMaxQuotedWords, 'w') + "...");
}

// The rows go from the nearest place for the name to none. A present SVCURRENTCOMPANY has its
// content replaced, whether placeholder or self-closed; if it is absent, it goes last in
// STATICVARIABLES; if that is absent too, both are added at the end of REQUESTDESC. Where none of
// these exists the text comes back unchanged, so a caller cannot assume the name went in.
TEST(NameCompanyInImport, EveryEnvelopeNamesTheCompanyEscaped) {
  const struct {
    std::string opening, expected;
  } cases[] = {
      {"<REQUESTDESC>\r\n<STATICVARIABLES>\r\n<SVCURRENTCOMPANY>##</SVCURRENTCOMPANY>\r\n</STATICVARIABLES>\r\n",
       "<REQUESTDESC>\r\n<STATICVARIABLES>\r\n<SVCURRENTCOMPANY>A &amp; B</SVCURRENTCOMPANY>\r\n</STATICVARIABLES>\r\n"},
      {"<DESC><STATICVARIABLES><SVCURRENTCOMPANY>##SVCurrentCompany</SVCURRENTCOMPANY></STATICVARIABLES></DESC>",
       "<DESC><STATICVARIABLES><SVCURRENTCOMPANY>A &amp; B</SVCURRENTCOMPANY></STATICVARIABLES></DESC>"},
      {"<DESC><STATICVARIABLES><SVCURRENTCOMPANY/></STATICVARIABLES></DESC>",
       "<DESC><STATICVARIABLES><SVCURRENTCOMPANY>A &amp; B</SVCURRENTCOMPANY></STATICVARIABLES></DESC>"},
      {"<STATICVARIABLES><SVEXPORTFORMAT>x</SVEXPORTFORMAT></STATICVARIABLES>",
       "<STATICVARIABLES><SVEXPORTFORMAT>x</SVEXPORTFORMAT><SVCURRENTCOMPANY>A &amp; B</SVCURRENTCOMPANY></STATICVARIABLES>"},
      {"<REQUESTDESC><REPORTNAME>All Masters</REPORTNAME></REQUESTDESC>",
       "<REQUESTDESC><REPORTNAME>All Masters</REPORTNAME><STATICVARIABLES><SVCURRENTCOMPANY>A &amp; B"
       "</SVCURRENTCOMPANY></STATICVARIABLES></REQUESTDESC>"},
      {"<BODY><DATA>", "<BODY><DATA>"},
  };
  for (const auto& c : cases) EXPECT_EQ(NameCompanyInImport(c.opening, "A & B"), c.expected);
}

// Having no company open outranks what was asked for. A lone company is taken without asking, but
// a name that was asked for must match exactly: "acme" does not select "Acme", even with nothing
// else open.
TEST(ChooseCompany, FromWhatTallyHasOpen) {
  const std::vector<std::string> none, one = {"Acme"}, two = {"Acme", "A & B"};
  using enum CompanyChoice::Outcome;
  const struct {
    std::vector<std::string> loaded;
    // No value means that no company was named, which differs from naming one that is not open.
    std::optional<std::string> asked;
    CompanyChoice::Outcome outcome;
    // Only one of the two is filled: the company when the outcome is kChosen, the message
    // otherwise.
    std::string company, message;
  } cases[] = {
      {none, std::nullopt, kNoneOpen, "", kNoCompanyOpen},
      {none, "Acme", kNoneOpen, "", kNoCompanyOpen},
      {one, std::nullopt, kChosen, "Acme", ""},
      {one, "Acme", kChosen, "Acme", ""},
      {one, "acme", kNameOne, "", "Tally has no company \"acme\" open; the companies open are:\n  Acme"},
      {two, std::nullopt, kNameOne, "", "Tally has 2 companies open; name the one to use with --company:\n  Acme\n  A & B"},
      {two, "A & B", kChosen, "A & B", ""},
  };
  for (const auto& c : cases) {
    const CompanyChoice choice = ChooseCompany(c.loaded, c.asked);
    EXPECT_EQ(choice.outcome, c.outcome);
    EXPECT_EQ(choice.company, c.company);
    EXPECT_EQ(choice.message, c.message);
  }
}

TEST(TallyLink, ReadsOnOneConnectionOrOnePerRequest) {
  test::TallyStandin tally({{"Acme", {{"LEDGER", {"Bank of India"}}, {"UNIT", {"Not Applicable", "Nos"}}}, {}}});
  for (const auto reuse : {ConnectionReuse::kKeepAlive, ConnectionReuse::kPerRequest}) {
    const std::size_t before = tally.Connections();
    TallyLink link(tally.url(), std::chrono::seconds(10), reuse);
    EXPECT_EQ(link.Companies(), std::vector<std::string>{"Acme"});
    std::vector<std::string> ledgers, units;
    for (const auto& o : link.Read(CollectionType::kLedger, "Acme")) ledgers.push_back(o.name);
    for (const auto& o : link.Read(CollectionType::kUnit, "Acme")) units.push_back(o.name);
    EXPECT_EQ(ledgers, (std::vector<std::string>{"Cash", "Profit & Loss A/c", "Bank of India"}));
    EXPECT_EQ(units, (std::vector<std::string>{"Not Applicable", "Nos"}));
    // The pass makes three requests: the companies, the ledgers and the units. Kept alive they
    // share one connection; otherwise each opens its own.
    EXPECT_EQ(tally.Connections() - before, reuse == ConnectionReuse::kKeepAlive ? 1u : 3u);
  }
  TallyLink link(tally.url(), std::chrono::seconds(10));
  // Caught by hand because the wording matters as well as the type: it must give the URL, the
  // list, the company and then Tally's own reason.
  try {
    link.Read(CollectionType::kLedger, "Other");
    // Reached only if Read returns; without it, a missing exception would let the test pass.
    ADD_FAILURE() << "a company that is not open was read";
  } catch (const TallyRefusal& e) {
    EXPECT_EQ(std::string(e.what()), tally.url() + " did not give the Ledger list of \"Other\": Could not set "
                                                   "'SVCurrentCompany' to 'Other'");
  }
}

}  // namespace
}  // namespace tally
