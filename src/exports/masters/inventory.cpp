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

}  // namespace

void WriteInventorySections(SectionLoop& loop) {
  StepWriter& w = loop.w;
  const db::Recordset& rs = loop.rs;

  // Section 6: units, by name.
  std::int64_t& units = w.report().CountOf(kUnits);
  w.SetPlace("units");
  loop.Run("select * from unit order by uname", "Processing Units ", CountFrom::kZero, [&] {
    std::string name;
    try {
      name = E(UnitName(rs.Field("uname")));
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
             const std::string n = E(*name);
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
  loop.Run(
      "select p.partname,i.ittypename,u.uname from partlist p,itemtype i,unit u where "
      "p.ptype=i.ittypecode and p.ucode=u.unit_code order by p.partname",
      "Processing Items ", CountFrom::kZero, [&] {
        const auto name = MasterName(w, rs, "partname", "a part");
        if (!name) return;
        const std::string n = E(*name);
        w.Line(kMessageOpen);
        w.Line("<STOCKITEM NAME=\"" + n + "\" RESERVEDNAME=\"\">");
        w.Step([&] { return "<PARENT>" + E(Text(rs, "ittypename")) + "</PARENT>"; });
        w.Line("<GSTAPPLICABLE>&#4; Applicable</GSTAPPLICABLE>");
        w.Line("<GSTTYPEOFSUPPLY>Goods</GSTTYPEOFSUPPLY>");
        w.Step([&] { return "<BASEUNITS>" + E(UnitName(rs.Field("uname"))) + "</BASEUNITS>"; });
        WriteLanguageNameBlock(w, n);
        w.Line("</STOCKITEM>");
        w.Line(kMessageClose);
        ++items;
      });
}

}  // namespace tally::masters
