#include "exports/accounting/accounting_vouchers.h"

#include "exports/daybook/date_checks.h"
#include "exports/daybook/lines_left_out.h"
#include "exports/record_query.h"
#include "exports/section_loop.h"
#include "source_db/catalog.h"
#include "xml_output/envelope.h"

namespace tally {
namespace {

// A ledger line is a debit when its dr is above 0; otherwise (0, negative,
// Null) it is a credit of its Cr.
bool IsDebit(const db::Value& dr) {
  const auto n = dr.Number();
  return n && *n > 0;
}

}  // namespace

void ExportAccountingVouchers(ExportSession& session, RunHost& host, StepWriter& w,
                              std::string_view voucher_type, const QueryRange& range) {
  const std::string type(voucher_type);
  std::int64_t& written = w.report().CountOf(type);

  const std::string voucher_line =
      "<VOUCHER VCHTYPE=\"" + type + "\" Action=\"Create\" OBJVIEW=\"Accounting Voucher View\">";
  const std::string type_name_line = "<VOUCHERTYPENAME>" + type + "</VOUCHERTYPENAME>";

  db::Connection& c = session.connection();
  // A voucher's lines come as the engine reads voucher_c, which only the
  // engine's own row order names; where it has none, they are read voucher
  // by voucher.
  const auto line_order = db::StoredOrder(c, "voucher_c", "vc", "trancode", {{"customer", "ccode"}});
  RecordQuery ledgers(
      {.each = "select c.cname,vc.dr,vc.cr from voucher_c vc,customer c where vc.ccode=c.ccode and "
               "vc.trancode=?",
       .keys = {"trancode"},
       // Many vouchers' at once, in the vouchers' order, each voucher's as
       // the engine reads them.
       .all = !line_order ? ""
                          : "select vp.trancode as " + std::string(kRecordKeyColumn) +
                                ",c.cname,vc.dr,vc.cr from voucher_p vp,voucher_c vc,customer c "
                                "where vc.trancode=vp.trancode and vc.ccode=c.ccode and " +
                                std::string(kRecordsMarker) +
                                " order by vp.trandt,vp.trancode," + *line_order,
       .record_key = "trancode",
       .each_keys = ""},
      "the ledger query", "ledger entries", "voucher");
  const Settings& settings = session.settings();
  // The vouchers of the range and type, as the voucher query reads them.
  const std::string vouchers =
      "voucher_p vp  where " + range.Within("trandt") + " and vtype='" + type + "'";
  ReadAhead ahead(c, {&ledgers}, settings.record_reading,
                  {.range = range.Within("vp.trandt") + " and vp.vtype='" + type + "'",
                   .key = "vp.trancode",
                   .shared_keys = "select trancode from voucher_p group by trancode having count(*)>1",
                   .per_window = settings.records_per_window,
                   .days = {.date = "trandt", .from = vouchers}});

  SectionLoop loop{.connection = c,
                   .rs = session.shared(),
                   .host = host,
                   .w = w,
                   .query = "the voucher query",
                   .events_after_record = false,
                   .ahead = &ahead};
  const db::RowView& v = loop.rs;
  const auto record = [&] {
    host.ProcessEvents();
    const std::string label = RecordLabel(v, "vchno", "trancode");
    const bool has_ledgers = ledgers.Run(w, v, label);
    const db::RowView& l = ledgers.rs();
    w.Line(kMessageOpen);
    w.Line(voucher_line);
    w.Step("<DATE>", DateOf{v, "trandt"}, "</DATE>");
    w.Step("<NARRATION>", Escape(TextOf{v, "narration"}), "</NARRATION>");
    w.Line(type_name_line);
    w.Step("<VOUCHERNUMBER>", Escape(JoinedOf{v, "VchNo"}), "</VOUCHERNUMBER>");
    w.Line("<PERSISTEDVIEW>Accounting Voucher View</PERSISTEDVIEW>");
    while (has_ledgers && !ledgers.AtEnd()) {
      host.ProcessEvents();
      const std::string line = "voucher " + label + ", ledger " + Column(w, l, "cname").Joined();
      for (const char* column : {"dr", "cr"}) ReportTextInNumber(w, l, column, "voucher_c", line);
      const bool debit = IsDebit(Column(w, l, "dr"));
      w.Line("<ALLLEDGERENTRIES.LIST>");
      w.Step("<LEDGERNAME>", Escape(TextOf{l, "cname"}), "</LEDGERNAME>");
      if (debit) {
        w.Line("<ISDEEMEDPOSITIVE>Yes</ISDEEMEDPOSITIVE>");
        w.Step("<AMOUNT>", NegatedOf{l, "dr"}, "</AMOUNT>");
      } else {
        w.Line("<ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE>");
        w.Step("<AMOUNT>", Escape(JoinedOf{l, "Cr"}), "</AMOUNT>");
      }
      w.Line("</ALLLEDGERENTRIES.LIST>");
      if (!ledgers.MoveNext(label)) break;
    }
    w.Line("</VOUCHER>");
    w.Line(kMessageClose);
    ++written;
  };
  const std::string count = "select count(*) as counted from " + vouchers;
  loop.Run("select  vp.trancode,vp.trandt,vp.Narration,vp.vchno from " + vouchers +
               std::string(kDaysMarker) + " order BY vp.trandt, vp.trancode",
           CountQuery{count}, "Processing " + type + " ", CountFrom::kOne, record);
  ledgers.Close();
  ledgers.Report(w);
  ReportLedgerLinesLeftOut(c, type, range, ledgers.rows_shown(), w);
}

}  // namespace tally
