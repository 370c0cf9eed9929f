// The invoice run: the bills of the range, one voucher each, with the
// voucher's opening and closing lines and its party block.

#include <stdexcept>

#include "exports/daybook/date_checks.h"
#include "exports/daybook/lines_left_out.h"
#include "exports/invoices/invoice_entries.h"
#include "exports/invoices/invoice_vouchers.h"
#include "exports/section_loop.h"
#include "source_db/catalog.h"
#include "xml_output/envelope.h"

namespace tally {
namespace invoices {
namespace {

// The values are matched to InvoiceKind's members by position. bill_query stops after "where ", so
// a condition must follow it before bill_tail. The two flag lines are opposites and swap between
// the kinds: for sales the party has Yes and the sundries and lines No, for purchases the reverse.
// The detail queries are inner joins, so a line whose part or unit is not found gives no row.
constexpr InvoiceKind kKinds[] = {
    {"SL", "Sales", "S", "select  * from billingmaster bm where ", "  order BY bm.billdt, bm.billid",
     "select p.partcode,p.partname,b.rate,b.amt,u.uname,b.qty from billingdetail b,partlist p,unit "
     "u where u.unit_code=p.ucode and p.partcode=b.partcode and  b.billid=?  order by b.id",
     "Processing Sales ",
     "<VOUCHER VCHTYPE=\"Sales\" Action=\"Create\" OBJVIEW=\"Invoice Voucher View\">",
     "<VOUCHERTYPENAME>Sales</VOUCHERTYPENAME>", "<ISDEEMEDPOSITIVE>Yes</ISDEEMEDPOSITIVE>",
     "<ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE>", "<LEDGERNAME>Sales</LEDGERNAME>", true,
     "billingmaster", "billingdetail"},
    {"PR", "Purchase", "P", "select  * from purchasemaster bm where ",
     " order BY bm.billdt, bm.billid",
     "select p.partcode,p.partname,b.rate,b.amt,u.uname,b.qty from purchasedetail b,partlist "
     "p,unit u where u.unit_code=p.ucode and p.partcode=b.partcode and  b.billid=?  order by b.id",
     "Processing Purchase ",
     "<VOUCHER VCHTYPE=\"Purchase\" Action=\"Create\" OBJVIEW=\"Invoice Voucher View\">",
     "<VOUCHERTYPENAME>Purchase</VOUCHERTYPENAME>", "<ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE>",
     "<ISDEEMEDPOSITIVE>Yes</ISDEEMEDPOSITIVE>", "<LEDGERNAME>Purchase</LEDGERNAME>", false,
     "purchasemaster", "purchasedetail"},
};

// Rows 3 to 28, from the party row and the bill row, then the party ledger
// entry.
void WritePartyBlock(const Bill& bill, const db::RowView& p) {
  // The date, narration and bill number come from the bill row, the rest from the party row. All
  // of them are written here alone, so a bill for which this is not called has none of them in its
  // voucher.
  StepWriter& w = bill.w;
  const db::RowView& b = bill.row;
  w.Line("<ADDRESS.LIST TYPE=\"String\">");
  w.Step("<ADDRESS>", Escape(JoinedOf{p, "haddress"}), " ", Escape(JoinedOf{p, "place"}), "</ADDRESS>");
  w.Step("<ADDRESS>", Escape(TextOf{p, "City"}), "</ADDRESS>");
  w.Step("<ADDRESS>", Escape(JoinedOf{p, "State"}), " ", Escape(JoinedOf{p, "pin"}), "</ADDRESS>");
  w.Line("</ADDRESS.LIST>");
  w.Line("<BASICBUYERADDRESS.LIST TYPE=\"String\">");
  w.Step("<BASICBUYERADDRESS>", Escape(JoinedOf{p, "haddress"}), " ", Escape(JoinedOf{p, "place"}), "</BASICBUYERADDRESS>");
  w.Step("<BASICBUYERADDRESS>", Escape(TextOf{p, "City"}), "</BASICBUYERADDRESS>");
  w.Step("<BASICBUYERADDRESS>", Escape(JoinedOf{p, "State"}), " ", Escape(JoinedOf{p, "pin"}), "</BASICBUYERADDRESS>");
  w.Line("</BASICBUYERADDRESS.LIST>");
  w.Step("<DATE>", DateOf{b, "billdt"}, "</DATE>");
  w.Step("<STATENAME>", Escape(TextOf{p, "State"}), "</STATENAME>");
  w.Step("<NARRATION>", Escape(TextOf{b, "remarks"}), "</NARRATION>");
  w.Line("<COUNTRYOFRESIDENCE>India</COUNTRYOFRESIDENCE>");
  w.Step("<PARTYGSTIN>", Escape(TextOf{p, "GSTIN"}), "</PARTYGSTIN>");
  w.Step("<PARTYNAME>", Escape(TextOf{p, "cname"}), "</PARTYNAME>");
  w.Line(bill.kind.type_name_line);
  // The one billno serves as both reference and voucher number.
  w.Step("<REFERENCE>", Escape(TextOf{b, "billno"}), "</REFERENCE>");
  w.Step("<VOUCHERNUMBER>", Escape(TextOf{b, "billno"}), "</VOUCHERNUMBER>");
  w.Step("<PARTYLEDGERNAME>", Escape(TextOf{p, "cname"}), "</PARTYLEDGERNAME>");
  w.Step("<BASICBASEPARTYNAME>", Escape(TextOf{p, "cname"}), "</BASICBASEPARTYNAME>");
  w.Line("<ISPARTYLEDGER>Yes</ISPARTYLEDGER>");
  w.Line("<PERSISTEDVIEW>Invoice Voucher View</PERSISTEDVIEW>");
  w.Line(" <ISINVOICE>Yes</ISINVOICE>");
  // The place of supply is the party's State, the same column as STATENAME above.
  w.Step("<PLACEOFSUPPLY>", Escape(TextOf{p, "State"}), "</PLACEOFSUPPLY>");
  w.Step("<BASICBUYERNAME>", Escape(TextOf{p, "cname"}), "</BASICBUYERNAME>");
  WritePartyLedgerEntry(bill, p);
}

}  // namespace

// The match is exact, so "sl" finds nothing. The pointer is into the constant table and stays
// valid for the whole program.
const InvoiceKind* FindInvoiceKind(std::string_view code) {
  for (const auto& k : kKinds)
    if (k.code == code) return &k;
  return nullptr;
}

}  // namespace invoices

// Prepares three queries per bill (party, sundries, lines), lets ReadAhead fetch their rows for
// many bills at once, and has SectionLoop call record for each bill to write its voucher. The
// problems gathered over the bills are reported after the loop, when the totals are complete.
void ExportInvoiceVouchers(ExportSession& session, RunHost& host, StepWriter& w,
                           std::string_view kind_code, const QueryRange& range) {
  using namespace invoices;
  const InvoiceKind* kind = FindInvoiceKind(kind_code);
  // Thrown before a line is written. WriteImportFile does not catch this type, so it does not
  // become a report.failure.
  if (kind == nullptr) throw std::invalid_argument("no invoice kind " + std::string(kind_code));
  const std::string name(kind->name);
  // A reference, so that each increment in record reaches the report itself.
  std::int64_t& written = w.report().CountOf(name);

  db::Connection& c = session.connection();
  // The rows of many bills at once: joined to the bill, in the bills' order,
  // then in the order of each bill's own query. A bill's sundries and its
  // party come as the engine reads their table, which only the engine's own
  // row order names; where it has none, they are read bill by bill. Its
  // lines come by their id, and the lines of a bill whose ids tie are read
  // with the bill's own query.
  const std::string master(kind->bill_table), status(kind->status),
      detail_table(kind->detail_table);
  const auto sundry_order = db::StoredOrder(c, "billsundry", "b", "billid", {{"sundrymaster", "sm_code"}});
  const auto party_order = db::StoredOrder(c, "customerdetail", "cd", "ccode");
  // Builds the query that reads one table's rows for many bills. Its order starts with billdt and
  // billid, as bill_tail does, so the rows arrive in the sequence in which the loop meets the
  // bills; a change to one order needs the same change to the other.
  const auto all = [&](std::string_view columns, std::string_view tables, std::string_view join,
                       std::string_view then_by) {
    std::string sql = "select bm.billid as " + std::string(kRecordKeyColumn) + "," +
                      std::string(columns) + " from " + master + " bm," + std::string(tables) +
                      " where " + std::string(join) + " and " + std::string(kRecordsMarker) +
                      " order by bm.billdt,bm.billid";
    // Ranks the rows inside one bill: "b.id" gives "order by bm.billdt,bm.billid,b.id".
    if (!then_by.empty()) sql += "," + std::string(then_by);
    return sql;
  };
  // The bill's ccode and addcode fill the two "?" in the order of keys, and the joined form pairs
  // the tables on the same two columns. Only the first row found is used, since record never moves
  // to a second, so the row order decides which address is written when several match.
  RecordQuery party({.each = "Select * from customerdetail where ccode=? and addcode=?",
                     .keys = {"ccode", "addcode"},
                     .all = all("cd.*", "customerdetail cd",
                                "cd.ccode=bm.ccode and cd.addcode=bm.addcode",
                                party_order.value_or("")),
                     .record_key = "billid",
                     .each_keys = ""},
                    "the party lookup", "party block", "bill");
  // Both kinds of bill keep their sundries in billsundry, so a sales bill and a purchase bill may
  // have the same billid there; the status letter keeps their rows apart. A sundry whose sm_code
  // has no sundrymaster row is dropped by the join.
  RecordQuery sundries(
      {.each = "select b.CalcAmt,b.amt,s.BillSundryName,s.percentage,s.type from "
               "billsundry b,sundrymaster s where b.sm_code=s.sm_code and billid=? and "
               "status='" + status + "'",
       .keys = {"billid"},
       .all = !sundry_order ? "" : all("b.CalcAmt,b.amt,s.BillSundryName,s.percentage,s.type",
                  "billsundry b,sundrymaster s",
                  "b.billid=bm.billid and b.sm_code=s.sm_code and b.status='" + status + "'",
                  sundry_order.value_or("")),
       .record_key = "billid",
       .each_keys = ""},
      "the sundry query", "sundry entries", "bill");
  // The columns and joins must stay the same as in the kind's detail_query, because
  // WriteInventoryEntries reads either result by the same column names. each_keys finds the bills
  // with tied ids: lines of bill 7 with ids 1, 1 and 2 form a group (7, 1) of two rows, so 7 is
  // listed.
  RecordQuery detail({.each = std::string(kind->detail_query),
                      .keys = {"billid"},
                      .all = all("p.partcode,p.partname,b.rate,b.amt,u.uname,b.qty",
                                 std::string(kind->detail_table) + " b,partlist p,unit u",
                                 "b.billid=bm.billid and u.unit_code=p.ucode and "
                                 "p.partcode=b.partcode",
                                 "b.id"),
                      .record_key = "billid",
                      .each_keys = "select billid from " + detail_table +
                                   " group by billid,id having count(*)>1"},
                     "the detail query", "inventory entries", "bill");
  const Settings& settings = session.settings();
  // Holds pointers to the three queries, which are declared before it and so outlive it.
  // shared_keys lists each billid that several bills have: rows joined by billid alone would carry
  // the same key for all of those bills.
  ReadAhead ahead(c, {&party, &sundries, &detail}, settings.record_reading,
                  {.range = range.Within("bm.billdt"),
                   .key = "bm.billid",
                   .shared_keys = "select billid from " + master +
                                  " group by billid having count(*)>1",
                   .per_window = settings.records_per_window,
                   .days = {.date = "billdt",
                            .from = master + " bm where " + range.Within("billdt")}});
  // Lives outside record, so that the count runs over all the bills and is reported once.
  NamelessSundries nameless;

  // The bills are read through the session's shared recordset, so nothing called from record may
  // run another query on it.
  SectionLoop loop{.connection = c,
                   .rs = session.shared(),
                   .host = host,
                   .w = w,
                   .query = "the bill query",
                   .ahead = &ahead};
  // Refers to the loop's current row, so its values change as the loop moves on; record makes its
  // label anew for each bill.
  const db::RowView& row = loop.rs;
  const auto record = [&] {
    const Bill bill{*kind, w, row, RecordLabel(row, "billno", "billid")};
    w.Line(kMessageOpen);
    w.Line(kind->voucher_line);
    // When Run gives false or there is no party row, only the block is skipped: the sundries and
    // lines are still written and the bill is counted.
    if (party.Run(w, row, bill.label)) {
      if (!party.AtEnd())
        WritePartyBlock(bill, party.rs());
      else
        w.Problem("bill " + bill.label + " has no party: customerdetail has no row of ccode " +
                  ShownValue(Column(w, row, "ccode")) + " and addcode " +
                  ShownValue(Column(w, row, "addcode")) +
                  "; its voucher has no date, number or party");
    }
    // Stands outside the party test, so netamt is checked for a bill without a party as well.
    ReportTextInNumber(w, row, "netamt", kind->bill_table, "bill " + bill.label);
    // Closed only here because WritePartyBlock reads straight from the query's current row.
    party.Close();
    WriteSundryEntries(bill, sundries, nameless);
    WriteInventoryEntries(bill, detail);
    w.Line("</VOUCHER>");
    w.Line(kMessageClose);
    // Counted after the closing lines, so a bill cut short by an exception is not included.
    ++written;
  };
  // The bills of the range counted without their order, which the engine
  // would otherwise sort a second time to count them.
  const std::string count =
      "select count(*) as counted from " + master + " bm where " + range.Within("billdt");
  // The range and the marker go between the query's "where " and its "order BY". The count query
  // takes the same table and range, so that its total agrees with the bills the loop visits.
  loop.Run(std::string(kind->bill_query) + range.Within("billdt") + std::string(kDaysMarker) +
               std::string(kind->bill_tail),
           CountQuery{count}, std::string(kind->progress), CountFrom::kOne, record);
  party.Report(w);
  sundries.Report(w);
  detail.Report(w);
  nameless.Report(w);
  // Must follow the loop, as rows_shown is compared with the lines of the whole range: with 50
  // detail lines counted and 48 shown, the missing ones are looked up and named. Details come
  // before sundries in the braces; both are plain integers, so a swap would compile and compare
  // the wrong totals.
  ReportInvoiceLinesLeftOut(c, *kind, range, {detail.rows_shown(), sundries.rows_shown()}, w);
}

}  // namespace tally
