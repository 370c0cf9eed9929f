// Ledgers: one per customer, then the three fixed ledgers.

#include "exports/masters/master_sections.h"
#include "xml_output/envelope.h"

namespace tally::masters {
namespace {

// Name and parent are written without escaping, so a caller must pass text that already fits into
// XML, as the three plain names below do.
void WriteFixedLedger(StepWriter& w, const std::string& name, const std::string& parent) {
  w.Line(kMessageOpen);
  w.Step("<LEDGER NAME=\"", name, "\" RESERVEDNAME=\"\">");
  w.Line("<MAILINGNAME.LIST TYPE=\"String\">");
  w.Step("<MAILINGNAME>", name, "</MAILINGNAME>");
  w.Line("</MAILINGNAME.LIST>");
  w.Step("<PARENT>", parent, "</PARENT>");
  WriteLanguageNameBlock(w, name);
  w.Line("</LEDGER>");
  w.Line(kMessageClose);
}

}  // namespace

// The two lambdas do the writing: loop.Run is given record for the customer rows and fixed_ledgers
// for what follows them. Both add to the same count in the report.
void WriteLedgerSections(SectionLoop& loop) {
  StepWriter& w = loop.w;
  const db::RowView& rs = loop.rs;
  std::int64_t& written = w.report().CountOf(kLedgers);

  // Section 4: customer ledgers, by name.
  w.SetPlace("ledgers");
  const auto record = [&] {
    const auto name = MasterName(w, rs, "cname", "a customer");
    if (!name) return;
    // Escaped once and reused for the attribute, the mailing name and the language block, which
    // expects escaped text. Problems quote the plain *name instead.
    const std::string n = w.Escape(*name);
    // A customer without a type goes under Sundry Debtors, where Tally keeps
    // its customers, rather than under no group at all.
    const auto parent = [&]() -> std::string {
      const db::Value& type = rs.Field("customertype");
      // The type goes through the same mapping as the sub-group names, so that a customer of type
      // "Purchase Account" points to the group written as "Purchase Accounts".
      if (!type.IsNull()) return TallyGroupName(type.Joined());
      w.Problem("customer " + *name + " has no customer type; its ledger was put under Sundry Debtors");
      return "Sundry Debtors";
    };

    w.Line(kMessageOpen);
    w.Step("<LEDGER NAME=\"", n, "\" RESERVEDNAME=\"\">");
    w.Line("<MAILINGNAME.LIST TYPE=\"String\">");
    w.Step("<MAILINGNAME>", n, "</MAILINGNAME>");
    w.Line("</MAILINGNAME.LIST>");
    w.Line("<ADDRESS.LIST>");
    w.Step("<ADDRESS>", Escape(TextOf{rs, "haddress"}), "</ADDRESS>");
    w.Step("<ADDRESS>", Escape(TextOf{rs, "place"}), " ", Escape(TextOf{rs, "city"}), "</ADDRESS>");
    w.Step("<ADDRESS>", Escape(TextOf{rs, "state"}), " ", Escape(TextOf{rs, "pin"}), "</ADDRESS>");
    w.Line("</ADDRESS.LIST>");
    w.Step("<LEDGERPHONE>", Escape(TextOf{rs, "hphone"}), "</LEDGERPHONE>");
    w.Line("<COUNTRYNAME>India</COUNTRYNAME>");
    w.Line("<GSTREGISTRATIONTYPE>Regular</GSTREGISTRATIONTYPE>");
    w.Line("<VATDEALERTYPE>Regular</VATDEALERTYPE>");
    // The parent is worked out here and only once for each customer; a second call would report a
    // missing customer type twice.
    w.Step([&] { return "<PARENT>" + w.Escape(parent()) + "</PARENT>"; });
    w.Line("<TAXCLASSIFICATIONNAME/>");
    w.Line("<TAXTYPE>Others</TAXTYPE>");
    w.Line("<COUNTRYOFRESIDENCE>India</COUNTRYOFRESIDENCE>");
    w.Step("<PARTYGSTIN>", Escape(JoinedOf{rs, "GSTIN"}), "</PARTYGSTIN>");
    w.Line("<SERVICECATEGORY>&#4; Not Applicable</SERVICECATEGORY>");
    // The state is written a second time, on its own, besides its place in the last address line.
    w.Step("<LEDSTATENAME>", Escape(TextOf{rs, "state"}), "</LEDSTATENAME>");
    WriteLanguageNameBlock(w, n);
    w.Line("</LEDGER>");
    w.Line(kMessageClose);
    ++written;
  };

  // Section 5, the fixed ledgers, follows the customers before the
  // recordset of section 4 is closed.
  const auto fixed_ledgers = [&] {
    WriteFixedLedger(w, "Discount", "Direct Expenses");
    WriteFixedLedger(w, "Sales", "Sales Accounts");
    WriteFixedLedger(w, "Purchase", "Purchase Accounts");
    // Must match the number of calls above. With 12 named customers the count ends at 15.
    written += 3;
  };
  // Has a name so that it lives until the function ends and thus through the loop below; an
  // unnamed temporary would be destroyed at the end of its own statement.
  const SectionReadAhead ahead(loop);
  // The count query has no condition, just as the main one has none, so customers later skipped
  // for a Null name are part of the total though they are missing from written.
  loop.Run("select * from customerdetail order by cname",
           CountQuery{"select count(*) as counted from customerdetail"}, "Processing Ledgers ",
           CountFrom::kZero, record, fixed_ledgers);
}

}  // namespace tally::masters
