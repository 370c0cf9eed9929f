#include <gtest/gtest.h>

#include <sstream>

#include "import_file/import_file.h"
#include "support/fixtures.h"

namespace tally::import_file {
namespace {

using test::ReadFile;
using test::TestData;

std::string Shown(const std::optional<std::string>& s) { return s ? "\"" + *s + "\"" : "none"; }

std::string Described(const Reference& r) {
  return std::to_string(static_cast<int>(r.kind)) + " \"" + r.name.text + "\"" + (r.name.reserved ? " reserved" : "") +
         " " + r.role + " @" + std::to_string(r.line);
}

void Describe(std::ostream& out, const Entry& e) {
  out << "  entry " << e.inventory << " " << Shown(e.name) << " " << Shown(e.amount) << " @" << e.line << " q\""
      << e.quantity << "\" r\"" << e.rate << "\"\n";
  for (const Entry& a : e.allocations) Describe(out, a);
}

// Everything the reading gives of a file, in one text.
std::string Described(const ImportFile& f) {
  std::ostringstream out;
  for (const Master& m : f.masters) {
    out << "master " << m.element << " " << static_cast<int>(m.kind) << " \"" << m.name.text << "\"" << m.name.reserved
        << m.creates << " @" << m.line << " #" << m.message << "\n";
    for (const Reference& r : m.references) out << "  ref " << Described(r) << "\n";
    for (const std::string& g : m.gstins) out << "  gstin \"" << g << "\"\n";
  }
  for (const Voucher& v : f.vouchers) {
    out << "voucher \"" << v.type << "\" \"" << v.number << "\" \"" << v.date << "\" " << v.invoice << v.creates
        << v.alters << " \"" << v.tag_name << "\" \"" << v.tag_value << "\" @" << v.line << " #" << v.message
        << " party \"" << v.party << "\" narration \"" << v.narration << "\"\n";
    for (const std::string& g : v.gstins) out << "  gstin \"" << g << "\"\n";
    for (const Entry& e : v.entries) Describe(out, e);
    for (const Reference& r : v.references) out << "  ref " << Described(r) << "\n";
    for (const int line : v.empty_name_lines) out << "  empty name @" << line << "\n";
  }
  return out.str();
}

// The same text with a processing instruction at the start of each
// message, which the reading straight through does not take: each message
// is then read as a document. Lines stay where they were.
std::string AsDocuments(std::string text) {
  for (std::size_t at = text.find("<TALLYMESSAGE"); at != std::string::npos; at = text.find("<TALLYMESSAGE", at + 1)) {
    const std::size_t gt = text.find('>', at);
    if (text[gt - 1] != '/') text.insert(gt + 1, "<?x?>");
  }
  return text;
}

// Forms an import file may hold that the files the program writes do not:
// comments and CDATA in texts, references, names in any case, quotes of
// either kind, line breaks and tabs in attributes, texts of blanks, a text
// split by a comment, blanks around an attribute's "=" (which the reading
// straight through leaves to the document), names in a LANGUAGENAME.LIST, GSTINs nested in a
// master, allocations, empty and reserved names, and elements whose first
// child is a text beside elements.
constexpr const char* kOddForms = R"(<ENVELOPE>
<HEADER><TALLYREQUEST>Import Data</TALLYREQUEST></HEADER>
<BODY><IMPORTDATA><REQUESTDESC><REPORTNAME>All Masters</REPORTNAME></REQUESTDESC>
<REQUESTDATA>
<TALLYMESSAGE xmlns:UDF="TallyUDF">
<ledger Name='Shah &amp; Sons' action="Create">
<parent><!-- the group -->Sundry Debtors</parent>
<LEDGERMOBILE>  </LEDGERMOBILE>
<ADDRESS.LIST><GSTIN>27AADFP5521L1Z4</GSTIN><X><PARTYGSTIN>  27AAAAA0000A1Z5 </PARTYGSTIN></X></ADDRESS.LIST>
<NOTE>text<GSTIN>not looked at</GSTIN></NOTE>
</ledger>
<STOCKITEM NAME="">
<LANGUAGENAME.LIST><NAME.LIST TYPE="String"><NAME>Brass &#4; Tap</NAME><NAME>second</NAME></NAME.LIST></LANGUAGENAME.LIST>
<BASEUNITS>Nos</BASEUNITS><PARENT>&#4; Primary</PARENT><BASEUNITS></BASEUNITS>
</STOCKITEM>
<UNIT><NAME>Box<!-- split -->es</NAME><ADDITIONALUNITS>Nos</ADDITIONALUNITS><BASEUNITS><![CDATA[Pcs]]></BASEUNITS></UNIT>
<GODOWN NAME="Main
	Store"/>
</TALLYMESSAGE>
<TALLYMESSAGE>
<VOUCHER VCHTYPE="Sales" Action="Alter" DATE="20260402" TAGNAME='Voucher Number' TAGVALUE="INV/7"
 OBJVIEW="Invoice Voucher View">
<DATE>  </DATE>
<VoucherNumber> INV/7 </VoucherNumber>
<PARTYNAME>Kulkarni &quot;Traders&quot;</PARTYNAME>
<PARTYLEDGERNAME>Kulkarni "Traders"</PARTYLEDGERNAME>
<NARRATION>line one&#13;&#10;line two
line three</NARRATION>
<PARTYGSTIN>27AADFP5521L1Z4</PARTYGSTIN>
<ALLINVENTORYENTRIES.LIST>
<STOCKITEMNAME>Brass Tap</STOCKITEMNAME><RATE> 10/Nos </RATE><ACTUALQTY> 2 Nos</ACTUALQTY><AMOUNT>20.00</AMOUNT>
<ACCOUNTINGALLOCATIONS.LIST><LEDGERNAME>Sales</LEDGERNAME><AMOUNT>20.00</AMOUNT></ACCOUNTINGALLOCATIONS.LIST>
<ACCOUNTINGALLOCATIONS.LIST><AMOUNT/></ACCOUNTINGALLOCATIONS.LIST>
</ALLINVENTORYENTRIES.LIST>
<LEDGERENTRIES.LIST><LEDGERNAME>CGST</LEDGERNAME><AMOUNT>1.80</AMOUNT></LEDGERENTRIES.LIST>
<LEDGERENTRIES.LIST><LEDGERNAME>  </LEDGERNAME></LEDGERENTRIES.LIST>
<LEDGERENTRIES.LIST>note<LEDGERNAME>Hidden</LEDGERNAME></LEDGERENTRIES.LIST>
<ALLLEDGERENTRIES.LIST><LEDGERNAME>kulkarni "traders"</LEDGERNAME><AMOUNT>-21.80</AMOUNT></ALLLEDGERENTRIES.LIST>
<ALLLEDGERENTRIES.LIST><LEDGERNAME>&#4; Cash</LEDGERNAME></ALLLEDGERENTRIES.LIST>
<ALLLEDGERENTRIES.LIST/>
</VOUCHER>
</TALLYMESSAGE>
<TALLYMESSAGE><VOUCHER VCHTYPE = "Receipt" ACTION="Delete" DATE="20260403" TAGNAME="Voucher Number" TAGVALUE="R/1"/>
</TALLYMESSAGE>
<TALLYMESSAGE/>
</REQUESTDATA></IMPORTDATA></BODY>
</ENVELOPE>
)";

// What the odd forms hold, as the reading of a whole document gave it
// before the reading straight through was written.
TEST(MessageReading, TakesWhatTheOddFormsHold) {
  EXPECT_EQ(Described(ParseImportFile(kOddForms, "Master.xml")),
            "master LEDGER 1 \"Shah & Sons\"01 @6 #0\n"
            "  ref 0 \"Sundry Debtors\" parent @7\n"
            "  gstin \"27AADFP5521L1Z4\"\n"
            "  gstin \"  27AAAAA0000A1Z5 \"\n"
            "master STOCKITEM 4 \"Brass  Tap\"01 @12 #0\n"
            "  ref 3 \"Primary\" reserved parent @14\n"
            "  ref 2 \"Nos\" base unit @14\n"
            "master UNIT 2 \"Box\"01 @16 #0\n"
            "  ref 2 \"Pcs\" base unit @16\n"
            "  ref 2 \"Nos\" additional unit @16\n"
            "master GODOWN 5 \"Main  Store\"01 @17 #0\n"
            "voucher \"Sales\" \"INV/7\" \"20260402\" 101 \"Voucher Number\" \"INV/7\" @21 #1 party \"Kulkarni "
            "\"Traders\"\" narration \"line one\r\n"
            "line two\n"
            "line three\"\n"
            "  gstin \"27AADFP5521L1Z4\"\n"
            "  entry 1 \"Brass Tap\" \"20.00\" @30 q\"2 Nos\" r\"10/Nos\"\n"
            "  entry 0 \"Sales\" \"20.00\" @0 q\"\" r\"\"\n"
            "  entry 0 none \"\" @0 q\"\" r\"\"\n"
            "  entry 0 \"CGST\" \"1.80\" @35 q\"\" r\"\"\n"
            "  entry 0 \"\" none @36 q\"\" r\"\"\n"
            "  entry 0 \"Hidden\" none @37 q\"\" r\"\"\n"
            "  entry 0 \"kulkarni \"traders\"\" \"-21.80\" @38 q\"\" r\"\"\n"
            "  entry 0 \" Cash\" none @39 q\"\" r\"\"\n"
            "  entry 0 none none @40 q\"\" r\"\"\n"
            "  ref 1 \"Kulkarni \"Traders\"\" party @26\n"
            "  ref 4 \"Brass Tap\" stock item @31\n"
            "  ref 1 \"Sales\" allocation @32\n"
            "  ref 1 \"CGST\" bill sundry @35\n"
            "  ref 1 \"kulkarni \"traders\"\" party @38\n"
            "  ref 1 \"Cash\" reserved ledger @39\n"
            "  empty name @36\n"
            "voucher \"Receipt\" \"\" \"20260403\" 000 \"Voucher Number\" \"R/1\" @43 #2 party \"\" narration \"\"\n");
}

TEST(MessageReading, StraightThroughGivesWhatTheDocumentGives) {
  std::vector<std::pair<std::string, std::string>> files = {{"odd forms", kOddForms}};
  for (const char* name : {"import_check/files/clean-Master.xml", "import_check/files/clean-Transaction.xml",
                           "import_check/files/problems-Master.xml", "import_check/files/problems-Transaction.xml",
                           "exports/golden/Master.xml", "exports/golden/Transaction.xml",
                           "exports/golden/Transaction-sales-receipt-journal.xml"})
    files.emplace_back(name, ReadFile(TestData(name)));
  for (const auto& [name, text] : files) {
    const std::string straight = Described(ParseImportFile(text, "Master.xml"));
    const std::string documents = Described(ParseImportFile(AsDocuments(text), "Master.xml"));
    EXPECT_EQ(straight, documents) << name;
    EXPECT_FALSE(straight.empty()) << name;
  }
}

}  // namespace
}  // namespace tally::import_file
