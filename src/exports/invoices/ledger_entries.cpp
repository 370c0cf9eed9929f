// The ledger entries of an invoice voucher: the party's, and one per bill
// sundry (taxes, charges, discounts, round-offs).

#include <cctype>

#include "exports/invoices/invoice_entries.h"
#include "text/ascii.h"

namespace tally::invoices {
namespace {

// A value for which Number() gives nothing is not type 1, so such a sundry takes the sign of a
// deducted one.
bool IsTypeOne(const db::Value& v) {
  const auto n = v.Number();
  return n && *n == 1;
}

}  // namespace

// A number is judged first: 18 gives true and 0 gives false. Null and other values that are
// neither number nor text give false. Text is compared without regard to case, so "YES" gives
// true, and text that is none of the four words gives nullopt, which lets a caller tell an unclear
// flag from a plain no.
std::optional<bool> PercentageFlag(const db::Value& v) {
  if (const auto n = v.Number()) return *n != 0;
  if (!v.IsText()) return false;
  const std::string t = AsciiLower(v.Joined());
  if (t == "yes" || t == "true") return true;
  if (t == "no" || t == "false") return false;
  return std::nullopt;
}

// The party's amount carries the opposite sign to the bill's lines. With a netamt of 1180, a sales
// bill writes -1180 and a purchase bill 1180.
void WritePartyLedgerEntry(const Bill& bill, const db::RowView& party) {
  StepWriter& w = bill.w;
  const db::RowView& b = bill.row;
  w.Line("<LEDGERENTRIES.LIST>");
  w.Step("<LEDGERNAME>", Escape(TextOf{party, "cname"}), "</LEDGERNAME>");
  w.Line(bill.kind.party_flag_line);
  if (bill.kind.sales)
    w.Step("<AMOUNT>", NegatedOf{b, "netamt"}, "</AMOUNT>");
  else
    w.Step("<AMOUNT>", Escape(JoinedOf{b, "netamt"}), "</AMOUNT>");
  w.Line("</LEDGERENTRIES.LIST>");
}

// Each sundry's sign depends on its type and on the kind of bill. A CalcAmt of 90 is written as 90
// for type 1 on a sales bill and -90 for another type; on a purchase bill it is the reverse. If
// the query does not run, no entry is written.
void WriteSundryEntries(const Bill& bill, RecordQuery& sundries, NamelessSundries& nameless) {
  StepWriter& w = bill.w;
  if (!sundries.Run(w, bill.row, bill.label)) return;
  const db::RowView& s = sundries.rs();
  while (!sundries.AtEnd()) {
    const std::string sundry = "bill " + bill.label + ", sundry " + Column(w, s, "BillSundryName").Joined();
    for (const char* column : {"CalcAmt", "amt"}) ReportTextInNumber(w, s, column, "billsundry", sundry);
    ReportTextInNumber(w, s, "type", "sundrymaster", sundry);
    w.Line("<LEDGERENTRIES.LIST>");
    // An unclear flag counts as no here, so the sundry keeps its ledger and amount but gets no
    // rate block. The rate comes from amt, while the amount posted below comes from CalcAmt.
    if (PercentageFlag(Column(w, s, "percentage")).value_or(false)) {
      w.Line("<BASICRATEOFINVOICETAX.LIST TYPE=\"Number\">");
      w.Step("<BASICRATEOFINVOICETAX> ", Escape(JoinedOf{s, "amt"}), "</BASICRATEOFINVOICETAX>");
      w.Line("</BASICRATEOFINVOICETAX.LIST>");
    }
    w.Step([&] {
      const db::Value& v = s.Field("BillSundryName");
      std::string ledger;
      if (v.IsNull()) {
        // Only the tally and the first bill's label are kept, so that Report can name all of them
        // in one problem instead of one per sundry.
        if (nameless.count++ == 0) nameless.first_bill = bill.label;
        ledger = kUnnamedSundryLedger;
      } else {
        ledger = v.Joined();
        // Both round-off names post to one ledger; the direction is carried by the sign of the
        // amount, which is chosen from the type.
        if (ledger == "Rounded Off(-)" || ledger == "Rounded Off(+)") ledger = "Rounded Off";
      }
      return "<LEDGERNAME>" + w.Escape(ledger) + "</LEDGERNAME>";
    });
    w.Line(bill.kind.line_flag_line);
    // A sundry of type 1 adds to the bill and takes the sign of its lines;
    // any other is deducted and takes the party's.
    if (IsTypeOne(Column(w, s, "type")) != bill.kind.sales)
      w.Step("<AMOUNT>", NegatedOf{s, "CalcAmt"}, "</AMOUNT>");
    else
      w.Step("<AMOUNT>", Escape(JoinedOf{s, "CalcAmt"}), "</AMOUNT>");
    w.Line("</LEDGERENTRIES.LIST>");
    if (!sundries.MoveNext(bill.label)) break;
  }
  sundries.Close();
}

void NamelessSundries::Report(StepWriter& w) const {
  if (count == 0) return;
  w.Problem(std::to_string(count) + (count == 1 ? " sundry has" : " sundries have") +
            " no name (BillSundryName is empty), " +
            (count == 1 ? "on bill " + first_bill : "the first on bill " + first_bill) +
            "; posted to the ledger \"" + std::string(kUnnamedSundryLedger) + "\"");
}

}  // namespace tally::invoices
