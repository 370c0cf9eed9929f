#include "exports/daybook/lines_left_out.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "exports/record_query.h"
#include "source_db/catalog.h"

namespace tally {
namespace {

// The lines of one query that are named; the others are counted.
constexpr std::int64_t kNamed = 20;

// Runs the query of the lines left out and names each (the first kNamed of
// them): say(rs) reports the row's problems. `lines` says what the count of
// the others is of ("lines of billingdetail").
void ReportEach(db::Connection& c, StepWriter& w, const std::string& sql, std::string_view lines,
                const std::function<void(const db::RowView&)>& say) {
  db::Recordset rs;
  std::int64_t found = 0;
  try {
    rs.Open(c, sql, false);
    for (; !rs.AtEnd(); rs.MoveNext())
      if (++found <= kNamed) say(rs);
  } catch (const db::Error& e) {
    if (IsConnectionLost(e)) throw;
    rs.Close();
    w.Problem("the query of the " + std::string(lines) +
           " left out could not be run: " + e.driver_message());
  } catch (const db::MissingColumn& e) {
    w.Problem(e.what());
  }
  if (found > kNamed)
    w.Problem(std::to_string(found - kNamed) + " more " + std::string(lines) +
              " were left out in the same way (the first " + std::to_string(kNamed) +
              " are named)");
}

// The counts that a query of counts gives, one a column.
std::vector<std::int64_t> Counted(db::Connection& c, StepWriter& w, const std::string& sql,
                                  const std::vector<std::string_view>& columns) {
  db::Recordset rs;
  std::vector<std::int64_t> counts;
  try {
    rs.Open(c, sql, false);
    for (const std::string_view column : columns)
      counts.push_back(rs.AtEnd() ? 0 : rs.Field(column).Integer().value_or(0));
  } catch (const db::Error& e) {
    if (IsConnectionLost(e)) throw;
    rs.Close();
    w.Problem("the lines of the range could not be counted: " + e.driver_message());
  } catch (const db::MissingColumn& e) {
    w.Problem(e.what());
  }
  if (counts.size() != columns.size()) counts.clear();  // none could be counted
  return counts;
}

// How a line of a table without a column the program reads for it is
// named: by the table's primary key (SQLite's rowid where it declares none),
// or by nothing where it has neither.
struct LineKey {
  std::vector<std::string> columns;
  std::string select;  // ",b.bsid": the key's columns of the query's alias
  std::string order;   // the same, to order by
  // ", bsid 8", or empty.
  std::string Label(const db::RowView& rs) const {
    std::string label;
    for (const auto& k : columns) label += ", " + k + " " + rs.Field(k).Joined();
    return label;
  }
  // " bsid 8" after "billsundry" (" billid 2, sm_code 3"), or empty.
  std::string Named(const db::RowView& rs) const {
    std::string label = Label(rs);
    return label.empty() ? "" : " " + label.substr(2);
  }
};

LineKey KeyOf(db::Connection& c, std::string_view table, std::string_view alias) {
  LineKey key;
  try {
    key.columns = db::RowKeyColumns(c, table);
  } catch (const db::Error& e) {
    if (IsConnectionLost(e)) throw;
  }
  for (const auto& k : key.columns) key.select += "," + std::string(alias) + "." + db::RowKeyTerm(c, k);
  key.order = key.select;
  return key;
}

}  // namespace

void ReportInvoiceLinesLeftOut(db::Connection& c, const invoices::InvoiceKind& kind,
                               const QueryRange& range, InvoiceRowsRead read, StepWriter& w) {
  const std::string master(kind.bill_table), detail(kind.detail_table), status(kind.status);
  const std::string bills = range.Within("bm.billdt");
  const auto counts = Counted(c, w,
                              "select (select count(*) from " + master + " bm," + detail +
                                  " b where b.billid=bm.billid and " + bills +
                                  ") as details,(select count(*) from " + master +
                                  " bm,billsundry b where b.billid=bm.billid and b.status='" +
                                  status + "' and " + bills + ") as sundries",
                              {"details", "sundries"});
  const auto bill = [](const db::RowView& rs) {
    return "bill " + RecordLabel(rs, "billno", "billid");
  };

  // Lines whose part, or whose part's unit, the detail query does not find;
  // a part's ucode that is a text is named once.
  std::set<std::string> parts_named;
  if (counts.empty()) return;
  if (counts[0] != read.details)
    ReportEach(
        c, w,
        "select bm.billid,bm.billno,b.id,b.partcode,p.partcode as part,p.partname,p.ucode from (" +
            master + " bm inner join " + detail +
            " b on b.billid=bm.billid) left join partlist p on p.partcode=b.partcode where " +
            bills +
            " and not exists (select 1 from partlist p2,unit u where p2.partcode=b.partcode and "
            "u.unit_code=p2.ucode) order by bm.billdt,bm.billid,b.id",
        "lines of " + detail, [&](const db::RowView& rs) {
          const std::string line = bill(rs) + ", id " + rs.Field("id").Joined();
          ReportTextInNumber(w, rs, "partcode", detail, line);
          std::string why;
          if (rs.Field("part").IsNull()) {
            why = "partlist has no row of partcode " + ShownValue(rs.Field("partcode"));
          } else {
            const std::string part = "partcode " + rs.Field("part").Joined();
            if (parts_named.insert(part).second)
              ReportTextInNumber(w, rs, "ucode", "partlist", part);
            why = "unit has no row of unit_code " + ShownValue(rs.Field("ucode")) +
                  ", the ucode of part " + ShownValue(rs.Field("partname")) + " (" + part + ")";
          }
          w.Problem(bill(rs) + " lacks its line " + detail + " id " + rs.Field("id").Joined() +
                    ": " + why);
        });

  // Sundries whose sm_code the sundry query does not find.
  if (counts[1] != read.sundries) {
    const LineKey key = KeyOf(c, "billsundry", "b");
    ReportEach(
        c, w,
        "select bm.billid,bm.billno" + key.select + ",b.sm_code from " + master +
            " bm,billsundry b where b.billid=bm.billid and b.status='" + status + "' and " + bills +
            " and not exists (select 1 from sundrymaster s where s.sm_code=b.sm_code) order "
            "by bm.billdt,bm.billid" + key.order,
        "sundries of billsundry", [&](const db::RowView& rs) {
          ReportTextInNumber(w, rs, "sm_code", "billsundry", bill(rs) + key.Label(rs));
          w.Problem(bill(rs) + " lacks its sundry billsundry" + key.Named(rs) +
                    ": sundrymaster has no row of sm_code " + ShownValue(rs.Field("sm_code")));
        });
  }

  // Sundries whose percentage flag says neither yes nor no: the lines of
  // each on the range's bills are written without a rate, as for no. The
  // flags are read from the sundries themselves (a few rows), and the lines
  // counted for those alone.
  struct Unclear {
    db::Value sm_code;
    std::string name, flag;
  };
  std::vector<Unclear> unclear;
  db::Recordset rs;
  try {
    rs.Open(c, "select sm_code,BillSundryName,percentage from sundrymaster order by sm_code",
            false);
    for (; !rs.AtEnd(); rs.MoveNext())
      if (const db::Value& flag = rs.Field("percentage"); !invoices::PercentageFlag(flag))
        unclear.push_back(
            {rs.Field("sm_code"), ShownValue(rs.Field("BillSundryName")), flag.Joined()});
    rs.Close();
    if (unclear.empty()) return;
    rs.Prepare(c, "select count(*) as line_count from " + master +
                      " bm,billsundry b where b.billid=bm.billid and b.status='" + status +
                      "' and b.sm_code=? and " + bills);
    for (const Unclear& u : unclear) {
      rs.Execute({u.sm_code});
      const std::int64_t lines = rs.AtEnd() ? 0 : rs.Field("line_count").Integer().value_or(0);
      if (lines == 0) continue;  // none written without a rate
      w.Problem("sundrymaster.percentage of sm_code " + u.sm_code.Joined() + " (" + u.name +
                ") is neither a number nor Yes or No: \"" + u.flag + "\"; its " +
                std::to_string(lines) + (lines == 1 ? " line was" : " lines were") +
                " written without its rate (BASICRATEOFINVOICETAX)");
    }
  } catch (const db::Error& e) {
    if (IsConnectionLost(e)) throw;
    rs.Close();
    w.Problem("the query of the sundries' percentage flags could not be run: " + e.driver_message());
  } catch (const db::MissingColumn& e) {
    w.Problem(e.what());
  }
  rs.Close();
}

void ReportLedgerLinesLeftOut(db::Connection& c, std::string_view voucher_type,
                              const QueryRange& range, std::int64_t ledger_rows, StepWriter& w) {
  const std::string vouchers =
      range.Within("vp.trandt") + " and vp.vtype='" + std::string(voucher_type) + "'";
  const auto counts = Counted(c, w,
                              "select count(*) as line_count from voucher_p vp,voucher_c vc "
                              "where vc.trancode=vp.trancode and " +
                                  vouchers,
                              {"line_count"});
  if (counts.empty() || counts[0] == ledger_rows) return;
  const LineKey key = KeyOf(c, "voucher_c", "vc");
  ReportEach(c, w,
             "select vp.trancode,vp.vchno" + key.select +
                 ",vc.ccode from voucher_p vp,voucher_c vc where vc.trancode=vp.trancode and " +
                 vouchers +
                 " and not exists (select 1 from customer c where c.ccode=vc.ccode) order by "
                 "vp.trandt,vp.trancode" + key.order,
             "lines of voucher_c", [&](const db::RowView& rs) {
               const std::string voucher = "voucher " + RecordLabel(rs, "vchno", "trancode");
               ReportTextInNumber(w, rs, "ccode", "voucher_c", voucher + key.Label(rs));
               w.Problem(voucher + " lacks its ledger line voucher_c" + key.Named(rs) +
                         ": customer has no row of ccode " + ShownValue(rs.Field("ccode")));
             });
}

}  // namespace tally
