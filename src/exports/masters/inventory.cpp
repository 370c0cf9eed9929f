// Units, stock groups and stock items.

#include "exports/masters/master_sections.h"
#include "xml_output/envelope.h"

namespace tally::masters {
namespace {

// The unit name as Tally gets it. A unit without a name (Null) is written as
// "Nos", the unit that the invoices give a line whose unit has no name, so
// that an item's base unit and its invoice lines agree.
std::string UnitName(const db::Value& uname) {
  if (uname.IsNull()) return "Nos";
  std::string name = uname.Joined();
  if (name == "(None)" || name == "-") return "NA";
  return name;
}

// The parts that the stock items' query leaves out, since their item type
// or their unit is not found (a code that no row has, or a text in the code
// column): each is named, with the code that was looked for. No progress
// is told of them, so their rows are not counted.
void ReportPartsLeftOut(SectionLoop& loop) {
  StepWriter& w = loop.w;
  db::Recordset& rs = loop.rs;
  try {
    rs.Open(loop.connection,
            "select * from (select p.partcode,p.partname,p.ptype,p.ucode,(select count(*) from "
            "itemtype i where i.ittypecode=p.ptype) as types,(select count(*) from unit u where "
            "u.unit_code=p.ucode) as units from partlist p) q where q.types=0 or q.units=0 "
            "order by q.partcode",
            false);
    for (; !rs.AtEnd(); rs.MoveNext()) {
      const std::string part = "partcode " + rs.Field("partcode").Joined();
      for (const char* column : {"ptype", "ucode"}) ReportTextInNumber(w, rs, column, "partlist", part);
      std::string missing;
      if (rs.Field("types").Integer() == 0)
        missing = "no item type of ptype " + ShownValue(rs.Field("ptype"));
      if (rs.Field("units").Integer() == 0)
        missing += (missing.empty() ? "no unit of ucode " : " and no unit of ucode ") +
                   ShownValue(rs.Field("ucode"));
      w.Problem("part " + rs.Field("partname").Joined() + " (" + part + ") has no stock item: " +
                missing + " was found");
    }
  } catch (const db::Error& e) {
    if (IsConnectionLost(e)) throw;
    rs.Close();
    w.Fail("the query of the parts left out could not be run: " + e.driver_message());
  }
  rs.Close();
}

}  // namespace

void WriteInventorySections(SectionLoop& loop) {
  StepWriter& w = loop.w;
  const db::RowView& rs = loop.rs;

  // Section 6: units, by name.
  std::int64_t& units = w.report().CountOf(kUnits);
  w.SetPlace("units");
  loop.Run("select * from unit order by uname", "Processing Units ", CountFrom::kZero, [&] {
    std::string name;
    try {
      name = w.Escape(UnitName(rs.Field("uname")));
    } catch (const db::MissingColumn& e) {
      w.Fail(std::string(e.what()) + "; no unit could be written");
    }
    w.Line(kMessageOpen);
    w.Line("<UNIT NAME=\"" + name + "\" RESERVEDNAME=\"\">");
    w.Line("<NAME>" + name + "</NAME>");
    w.Line("<GSTREPUOM>NOS-NUMBERS</GSTREPUOM>");
    w.Line("<ISUPDATINGTARGETID>No</ISUPDATINGTARGETID>");
    w.Line("<ASORIGINAL>Yes</ASORIGINAL>");
    w.Line("<ISGSTEXCLUDED>No</ISGSTEXCLUDED>");
    w.Line("<ISSIMPLEUNIT>Yes</ISSIMPLEUNIT>");
    w.Line("</UNIT>");
    w.Line(kMessageClose);
    ++units;
  });

  // Section 7: stock groups, by name.
  std::int64_t& groups = w.report().CountOf(kStockGroups);
  w.SetPlace("stock groups");
  loop.Run("select * from itemtype order by ittypename", "Processing Item Groups ",
           CountFrom::kZero, [&] {
             const auto name = MasterName(w, rs, "ittypename", "an item type");
             if (!name) return;
             const std::string n = w.Escape(*name);
             w.Line(kMessageOpen);
             w.Line("<STOCKGROUP NAME=\"" + n + "\" RESERVEDNAME=\"\">");
             WriteLanguageNameBlock(w, n);
             w.Line("</STOCKGROUP>");
             w.Line(kMessageClose);
             ++groups;
           });

  // Section 8: stock items, by name.
  std::int64_t& items = w.report().CountOf(kStockItems);
  w.SetPlace("stock items");
  const SectionReadAhead ahead(loop);
  loop.Run(
      "select p.partname,i.ittypename,u.uname from partlist p,itemtype i,unit u where "
      "p.ptype=i.ittypecode and p.ucode=u.unit_code order by p.partname",
      CountQuery{"select count(*) as counted from partlist p,itemtype i,unit u where "
                 "p.ptype=i.ittypecode and p.ucode=u.unit_code"},
      "Processing Items ", CountFrom::kZero, [&] {
        const auto name = MasterName(w, rs, "partname", "a part");
        if (!name) return;
        const std::string n = w.Escape(*name);
        w.Line(kMessageOpen);
        w.Step("<STOCKITEM NAME=\"", n, "\" RESERVEDNAME=\"\">");
        w.Step("<PARENT>", Escape(TextOf{rs, "ittypename"}), "</PARENT>");
        w.Line("<GSTAPPLICABLE>&#4; Applicable</GSTAPPLICABLE>");
        w.Line("<GSTTYPEOFSUPPLY>Goods</GSTTYPEOFSUPPLY>");
        w.Step([&] { return "<BASEUNITS>" + w.Escape(UnitName(rs.Field("uname"))) + "</BASEUNITS>"; });
        WriteLanguageNameBlock(w, n);
        w.Line("</STOCKITEM>");
        w.Line(kMessageClose);
        ++items;
      });
  ReportPartsLeftOut(loop);
}

}  // namespace tally::masters
