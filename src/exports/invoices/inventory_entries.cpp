// The inventory entries of an invoice voucher: one per bill line, in the
// order of the lines.

#include "exports/invoices/invoice_entries.h"

namespace tally::invoices {
namespace {

// The unit written after the rate and the quantities: the master run's base
// unit of the item, with "Nos" for a unit without a name.
std::string UnitText(const db::Value& uname) {
  const std::string name = uname.Joined();
  if (name == "(None)" || name == "-") return "NA";
  if (name.empty()) return "Nos";
  return name;
}

}  // namespace

void WriteInventoryEntries(const Bill& bill, RecordQuery& detail) {
  StepWriter& w = bill.w;
  if (!detail.Run(w, bill.row, bill.label)) return;
  const db::RowView& d = detail.rs();
  const InvoiceKind& k = bill.kind;
  const auto amount = [&] {
    if (k.sales)
      w.Step("<AMOUNT>", Escape(JoinedOf{d, "amt"}), "</AMOUNT>");
    else
      w.Step("<AMOUNT>", NegatedOf{d, "amt"}, "</AMOUNT>");
  };
  while (!detail.AtEnd()) {
    const std::string line = "bill " + bill.label + ", partcode " + Column(w, d, "partcode").Joined();
    for (const char* column : {"rate", "amt", "qty"})
      ReportTextInNumber(w, d, column, k.detail_table, line);
    const std::string unit = w.Escape(UnitText(Column(w, d, "uname")));
    w.Line("<ALLINVENTORYENTRIES.LIST>");
    w.Step("<STOCKITEMNAME>", Escape(TextOf{d, "partname"}), "</STOCKITEMNAME>");
    w.Line(k.line_flag_line);
    w.Step("<RATE>", Escape(JoinedOf{d, "rate"}), "/", unit, "</RATE>");
    amount();
    w.Step("<ACTUALQTY>", QuantityOf{d, "qty"}, " ", unit, "</ACTUALQTY>");
    w.Step("<BILLEDQTY>", QuantityOf{d, "qty"}, " ", unit, "</BILLEDQTY>");
    w.Line("<ACCOUNTINGALLOCATIONS.LIST>");
    w.Line(k.allocation_line);
    w.Line(k.line_flag_line);
    amount();
    w.Line(" </ACCOUNTINGALLOCATIONS.LIST>");
    w.Line("</ALLINVENTORYENTRIES.LIST>");
    if (!detail.MoveNext(bill.label)) break;
  }
  detail.Close();
}

}  // namespace tally::invoices
