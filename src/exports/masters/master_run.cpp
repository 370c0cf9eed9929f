/*
 * Runs the master export: one SectionLoop passes through the group, ledger and inventory writers
 * in turn, and each adds its messages to the same output and its counts to the same report. Groups
 * precede the ledgers that name them as parents, and units and stock groups precede the stock
 * items that refer to them. The helpers for names are shared by those writers.
 */
#include "exports/masters/master_run.h"

#include "exports/masters/master_sections.h"
#include "exports/file_run.h"
#include "xml_output/envelope.h"

namespace tally {
namespace masters {

void WriteLanguageNameBlock(StepWriter& w, const std::string& escaped_name) {
  w.Line("<LANGUAGENAME.LIST>");
  w.Line("<NAME.LIST TYPE=\"String\">");
  w.Step("<NAME>", escaped_name, "</NAME>");
  w.Line("</NAME.LIST>");
  w.Line("<LANGUAGEID> 1033</LANGUAGEID>");
  w.Line("</LANGUAGENAME.LIST>");
}

// The match is exact, including case; another name comes back unchanged.
std::string TallyGroupName(std::string name) {
  if (name == "Sales Account") return "Sales Accounts";
  if (name == "Purchase Account") return "Purchase Accounts";
  return name;
}

// Callers must test the result before they open an element. Only Null leaves a record out with a
// problem; a column that the query does not have is reported through Fail instead.
std::optional<std::string> MasterName(StepWriter& w, const db::RowView& rs,
                                      std::string_view column, const std::string& what) {
  try {
    const db::Value& v = rs.Field(column);
    if (!v.IsNull()) return v.Joined();
    w.Problem(what + " was left out: its " + std::string(column) + " is empty (Null)");
  } catch (const db::MissingColumn& e) {
    w.Fail(std::string(e.what()) + "; no " + what + " could be written");
  }
  return std::nullopt;
}

}  // namespace masters

RunReport ExportMasters(ExportSession& session, RunHost& host, OutputReader* reader) {
  RunReport report;
  report.kind = RunKind::kMasters;
  // Asks for the five counts in this fixed order before a section runs.
  for (const char* what : {masters::kGroups, masters::kLedgers, masters::kUnits,
                           masters::kStockGroups, masters::kStockItems})
    report.CountOf(what);
  WriteImportFile(session, "Master.xml", report, reader, [&](StepWriter& w) {
    SectionLoop loop{session.connection(), session.shared(), host, w};
    host.ProcessEvents();
    masters::WriteGroupSections(loop);
    masters::WriteLedgerSections(loop);
    masters::WriteInventorySections(loop);
  });
  return report;
}

}  // namespace tally
