// Account groups: the customer types, in three sections.

#include "exports/masters/master_sections.h"
#include "xml_output/envelope.h"

namespace tally::masters {
namespace {

// The customer types that none of the three sections takes (a parentcode
// that is Null, a text, or the code of no customer type; a ctcode of 0 under
// a parent): each is named, with what was looked for. The condition is the
// sections' own, so that the engine decides as it did for them.
void ReportGroupsLeftOut(SectionLoop& loop) {
  StepWriter& w = loop.w;
  db::Recordset& rs = loop.rs;
  w.SetPlace("account groups");
  try {
    // A Null parentcode makes none of the conditions true, so the case falls to else 0 and the row
    // is selected. A plain "not (...)" around the same conditions could come out unknown for such
    // a row and drop it.
    rs.Open(loop.connection,
            "select c1.ctcode,c1.custtype,c1.parentcode,(select count(*) from customertype c2 "
            "where c2.ctcode=c1.parentcode) as parents from customertype c1 where case when "
            "c1.parentcode=0 then 1 when c1.ctcode<0 and c1.parentcode<>0 and exists (select 1 "
            "from customertype c2 where c2.ctcode=c1.parentcode) then 1 when c1.ctcode>0 and "
            "exists (select 1 from customertype c2 where c2.ctcode=c1.parentcode) then 1 else 0 "
            "end=0 order by c1.ctcode",
            false);
    for (; !rs.AtEnd(); rs.MoveNext()) {
      const std::string type = "ctcode " + ShownValue(Column(w, rs, "ctcode"));
      for (const char* column : {"ctcode", "parentcode"})
        ReportTextInNumber(w, rs, column, "customertype", type);
      // The order of these tests matters: a Null parentcode also has a parents count of 0, so it
      // must be caught first or it would be reported as a code not found. A row with ctcode 0,
      // parentcode 5 and one parent passes both tests and gets the last reason.
      const db::Value& parentcode = rs.Field("parentcode");
      std::string why;
      if (parentcode.IsNull())
        why = "its parentcode is Null";
      else if (rs.Field("parents").Integer().value_or(0) == 0)
        why = "no customer type of parentcode " + parentcode.Joined() + " was found";
      else
        why = "its ctcode is neither below nor above 0";
      w.Problem("customer type " + ShownValue(rs.Field("custtype")) + " (" + type +
                ") has no account group: " + why);
    }
  } catch (const db::Error& e) {
    // A lost connection ends the run, so it is passed on; another database error costs only this
    // list of left-out types and is reported.
    if (IsConnectionLost(e)) throw;
    rs.Close();
    w.Fail("the query of the customer types left out could not be run: " + e.driver_message());
  }
  rs.Close();
}

}  // namespace

// The sections and the closing report share loop.rs, so they run strictly one after another. The
// sections join a type to its parent and thereby drop a type whose parent is not found;
// ReportGroupsLeftOut then names those.
void WriteGroupSections(SectionLoop& loop) {
  StepWriter& w = loop.w;
  const db::RowView& rs = loop.rs;
  // A reference into the report, so each increment below is counted there at once; types skipped
  // for want of a name are not counted.
  std::int64_t& written = w.report().CountOf(kGroups);

  // Section 1: top-level groups, by name.
  w.SetPlace("account groups (top level)");
  loop.Run("select c1.custtype from customertype c1 where c1.parentcode=0 order by c1.CustType",
           "Processing customer type ", CountFrom::kZero, [&] {
             const auto name = MasterName(w, rs, "custtype", "a customer type");
             // Leaving before the message is opened keeps a half-written element out of the file.
             if (!name) return;
             const std::string n = w.Escape(*name);
             w.Line(kMessageOpen);
             w.Line("<GROUP NAME=\"" + n + "\" RESERVEDNAME=\"\">");
             WriteLanguageNameBlock(w, n);
             w.Line("</GROUP>");
             w.Line(kMessageClose);
             ++written;
           });

  // Sections 2 and 3: sub-groups with their parent line.
  const auto sub_group = [&](const auto& parent_line) {
    // Not const, since the name is moved into TallyGroupName below. The two sections differ only
    // in parent_line, a function that reads the parent from the current row.
    auto name = MasterName(w, rs, "custtype", "a customer type");
    if (!name) return;
    // The name is mapped before it is escaped, because TallyGroupName compares plain text: "Sales
    // Account" becomes "Sales Accounts" and is then escaped.
    const std::string n = w.Escape(TallyGroupName(std::move(*name)));
    w.Line(kMessageOpen);
    w.Line("<GROUP NAME=\"" + n + "\" RESERVEDNAME=\"\">");
    w.Step(parent_line);
    WriteLanguageNameBlock(w, n);
    w.Line("</GROUP>");
    w.Line(kMessageClose);
    ++written;
  };

  w.SetPlace("account groups (negative codes)");
  // Descending order takes the negative codes from zero outwards: -1, then -2, then -3.
  loop.Run(
      "select c1.custtype,c2.custtype as parent from customertype c1,customertype c2 where "
      "c1.ctcode<0 and c1.parentcode<>0 and c1.parentcode= c2.ctcode order by c1.ctcode desc",
      "Processing customer type ", CountFrom::kZero,
      [&] { sub_group([&] { return "<PARENT>" + w.Escape(Text(rs, "parent")) + "</PARENT>"; }); });

  w.SetPlace("account groups (positive codes)");
  loop.Run(
      "select c1.parentcode,c1.custtype,c2.custtype as parent from customertype c1,customertype "
      "c2 where c1.ctcode>0  and c1.parentcode= c2.ctcode order by c1.ctcode asc",
      "Processing customer type ", CountFrom::kZero, [&] {
        sub_group([&]() -> std::string {
          // A parentcode above 0 puts the group directly under Sundry Debtors, whatever its parent
          // is called; otherwise the parent's own name is used. So ctcode 12 under parentcode 3
          // goes to Sundry Debtors, while ctcode 12 under parentcode -2 goes under the custtype of
          // -2.
          const auto parentcode = rs.Field("parentcode").Number();
          if (parentcode && *parentcode > 0) return "<PARENT>Sundry Debtors</PARENT>";
          return "<PARENT>" + w.Escape(Text(rs, "parent")) + "</PARENT>";
        });
      });
  // Comes last because it reopens the recordset that the sections have been reading from.
  ReportGroupsLeftOut(loop);
}

}  // namespace tally::masters
