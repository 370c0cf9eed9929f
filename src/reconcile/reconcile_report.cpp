/*
 * Turns a finished Reconciliation into two reports, written piece by piece to the stream they are
 * given: a CSV of differences and an HTML page. Every CSV row goes through CsvRow, which quotes
 * the fields that need it, and on the page the texts taken from the books go through Html before
 * they reach the markup. Both reports choose their ledger rows with LedgerDiffers, so they list
 * the same ledgers. They part on the months: the CSV has only the rows that differ, the page has
 * them all and a chart that adds up each month's types.
 */
#include <algorithm>
#include <map>

#include "import_check/amount.h"
#include "reconcile/reconcile.h"
#include "text/xml_text.h"

namespace tally::reconcile {

using check::GroupedRupeesText;

namespace {

// A field of a CSV row: quoted when it holds a separator, a quote or a
// line break, its quotes doubled.
std::string CsvField(const std::string& s) {
  // Most fields go out as they are. One such as 5" pipe, black becomes "5"" pipe, black", which a
  // reader turns back into the one field.
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (const char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// An empty field still takes its place between commas, so callers pass "" for a book that has no
// value and the columns stay in line.
void CsvRow(std::ostream& out, std::initializer_list<std::string> fields) {
  // The comma goes before each field but the first; one after the last would read as a further,
  // empty column.
  bool first = true;
  for (const auto& f : fields) {
    out << (first ? "" : ",") << CsvField(f);
    first = false;
  }
  out << "\r\n";
}

// A text in the page: escaped as in an import file (a character outside
// ASCII as its reference, which the page's reader shows as it is).
std::string Html(const std::string& s) { return EscapeXmlText(s); }

// Each month's difference of debits, the database's less Tally's.
std::map<std::string, std::int64_t> MonthDifferences(const Reconciliation& r) {
  // The types of a month are added together, so 500 paise more in Sales and 500 less in Purchase
  // give a month of 0. The map's order of yyyymm keys is the order of time, and BarChart draws its
  // bars in it.
  std::map<std::string, std::int64_t> months;
  for (const auto& m : r.months) months[m.month] += m.database_paise - m.tally_paise;
  return months;
}

// A bar for each month, up for more in the database, down for more in Tally.
void BarChart(std::ostream& out, const Reconciliation& r) {
  const auto months = MonthDifferences(r);
  // Starts at 1, not 0, because the bar heights are divided by it: with no difference in any month
  // it would otherwise be a division by zero. Amounts are whole paise, so a real difference is at
  // least 1 and the scale is not changed.
  std::int64_t most = 1;
  for (const auto& [m, d] : months) most = std::max(most, d < 0 ? -d : d);
  constexpr int kBar = 48, kGap = 16, kHalf = 80, kTop = 20, kLabel = 34;
  // A gap, then a bar and a gap for each month: three months give 16 + 3 * 64 = 208, and none
  // gives 16.
  const int width = kGap + static_cast<int>(months.size()) * (kBar + kGap);
  out << "<svg role=\"img\" aria-label=\"The difference of each month's debits\" width=\"" << width << "\" height=\""
      << kTop + 2 * kHalf + kLabel << "\" viewBox=\"0 0 " << width << " " << kTop + 2 * kHalf + kLabel << "\">\n";
  // The line of zero, at y = 100, with 80 above it and 80 below for the bars.
  out << "<line x1=\"0\" y1=\"" << kTop + kHalf << "\" x2=\"" << width << "\" y2=\"" << kTop + kHalf
      << "\" stroke=\"#555\"/>\n";
  int x = kGap;
  for (const auto& [month, d] : months) {
    // The largest difference takes the full 80. With 1000 as the largest, 250 gives 250 * 80 /
    // 1000 = 20; dividing first would give 0. A very small difference is cut to a height of 0, and
    // then only the figure under the bar shows it.
    const int h = static_cast<int>((d < 0 ? -d : d) * kHalf / most);
    // SVG's y grows downwards and a rect hangs from its top edge. A bar of 20 for the database
    // thus starts at 80 and ends on the line at 100, and one for Tally starts on the line and ends
    // at 120.
    const int y = d >= 0 ? kTop + kHalf - h : kTop + kHalf;
    out << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << kBar << "\" height=\"" << h << "\" fill=\""
        << (d >= 0 ? "#2a6f97" : "#c44536") << "\"><title>" << Html(MonthText(month)) << ": "
        << SignedRupeesText(d) << "</title></rect>\n";
    // Both labels stand at y = 194 and 208, under the longest downward bar, which ends at 180, so
    // no bar covers them.
    out << "<text x=\"" << x + kBar / 2 << "\" y=\"" << kTop + 2 * kHalf + 14 << "\" text-anchor=\"middle\" font-size=\"11\">"
        << Html(MonthText(month)) << "</text>\n";
    out << "<text x=\"" << x + kBar / 2 << "\" y=\"" << kTop + 2 * kHalf + 28
        << "\" text-anchor=\"middle\" font-size=\"11\">" << SignedRupeesText(d) << "</text>\n";
    x += kBar + kGap;
  }
  out << "</svg>\n";
}

// An empty list leaves no heading behind. The heading is written unescaped, unlike the vouchers'
// texts, so it has to be plain text without markup characters.
void HtmlList(std::ostream& out, const char* heading, const std::vector<ListedVoucher>& list) {
  if (list.empty()) return;
  out << "<h2>" << heading << " (" << list.size() << ")</h2>\n<table>\n"
      << "<tr><th>Voucher</th><th>Party</th><th class=\"n\">Debits</th></tr>\n";
  for (const auto& v : list)
    out << "<tr><td>" << Html(v.voucher) << "</td><td>" << Html(v.party) << "</td><td class=\"n\">"
        << GroupedRupeesText(v.paise) << "</td></tr>\n";
  out << "</table>\n";
}

// Compares debits and credits each on its own, not the balance: a ledger with 100 more on both
// sides in one book differs, though its Difference() is 0, and the page then shows it with a
// difference of 0.00.
bool LedgerDiffers(const LedgerTotal& l) {
  return l.database_debit != l.tally_debit || l.database_credit != l.tally_credit;
}

}  // namespace

void WriteReconciliationCsv(std::ostream& out, const Reconciliation& r) {
  // The byte order mark has to be the very first bytes of the output, before the heading row; a
  // spreadsheet program takes it as the sign that the text is UTF-8.
  out << "\xEF\xBB\xBF";
  CsvRow(out, {"Difference", "Voucher", "Field", "Database", "Tally"});
  for (const auto& v : r.only_database)
    CsvRow(out, {"In the database, not in Tally", v.voucher, "debits", GroupedRupeesText(v.paise), ""});
  for (const auto& v : r.only_tally)
    CsvRow(out, {"In Tally, not in the database", v.voucher, "debits", "", GroupedRupeesText(v.paise)});
  // One row for each field, the voucher's label repeated: a voucher with three differing fields
  // gives three rows, and each can be sorted or filtered alone.
  for (const auto& d : r.different)
    for (const auto& f : d.fields) CsvRow(out, {"In both, but different", d.voucher, f.field, f.database, f.tally});
  // The count is compared as well as the sum: two vouchers in one book against one in the other,
  // both for 500.00 in all, still give a row. Count and amount share a cell, and the comma between
  // them makes CsvField quote it.
  for (const auto& m : r.months)
    if (m.database_count != m.tally_count || m.database_paise != m.tally_paise)
      CsvRow(out, {"Month and type totals", MonthText(m.month) + " " + m.type, "vouchers, debits",
                   std::to_string(m.database_count) + ", " + GroupedRupeesText(m.database_paise),
                   std::to_string(m.tally_count) + ", " + GroupedRupeesText(m.tally_paise)});
  for (const auto& l : r.ledgers)
    if (LedgerDiffers(l))
      CsvRow(out, {"Ledger totals", l.ledger, "debits, credits",
                   GroupedRupeesText(l.database_debit) + " Dr, " + GroupedRupeesText(l.database_credit) + " Cr",
                   GroupedRupeesText(l.tally_debit) + " Dr, " + GroupedRupeesText(l.tally_credit) + " Cr"});
}

void WriteReconciliationHtml(std::ostream& out, const Reconciliation& r) {
  const std::string title = "Tally and the database, " + ShortDayText(r.span.from) + " to " + ShortDayText(r.span.to);
  out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" << Html(title)
      << "</title>\n<style>\n"
         "body { font-family: sans-serif; margin: 2em; color: #222; }\n"
         "table { border-collapse: collapse; margin-bottom: 1.5em; }\n"
         "th, td { border: 1px solid #bbb; padding: 0.2em 0.6em; text-align: left; }\n"
         "td.n, th.n { text-align: right; }\n"
         ".agree { color: #2a6f97; } .differ { color: #c44536; }\n"
         "</style>\n</head>\n<body>\n";
  out << "<h1>" << Html(title) << "</h1>\n";
  std::string verdict = VerdictText(r);
  // The verdict may run over several lines; here it becomes one paragraph. Each search starts
  // again from the beginning, and it ends because every line break found is replaced.
  for (std::size_t at = verdict.find('\n'); at != std::string::npos; at = verdict.find('\n')) verdict[at] = ' ';
  // The colour follows Agree(), which looks at the three voucher lists and not at the month or
  // ledger totals.
  out << "<p class=\"" << (r.Agree() ? "agree" : "differ") << "\">" << Html(verdict) << "</p>\n";
  out << "<p>Database: " << r.database_vouchers << " vouchers, Rs " << GroupedRupeesText(r.database_paise)
      << ". Tally, company " << Html(r.company) << ": " << r.tally_vouchers << " vouchers, Rs "
      << GroupedRupeesText(r.tally_paise) << ".</p>\n";

  out << "<h2>Each month</h2>\n<table>\n<tr><th>Month</th><th>Type</th><th class=\"n\">Database vouchers</th>"
         "<th class=\"n\">Database debits</th><th class=\"n\">Tally vouchers</th><th class=\"n\">Tally debits</th>"
         "<th class=\"n\">Difference</th></tr>\n";
  // Months and types that agree are listed too, with a difference of 0.00, so the rows account for
  // the whole span.
  for (const auto& m : r.months)
    out << "<tr><td>" << Html(MonthText(m.month)) << "</td><td>" << Html(m.type) << "</td><td class=\"n\">"
        << m.database_count << "</td><td class=\"n\">" << GroupedRupeesText(m.database_paise) << "</td><td class=\"n\">"
        << m.tally_count << "</td><td class=\"n\">" << GroupedRupeesText(m.tally_paise) << "</td><td class=\"n\">"
        << SignedRupeesText(m.database_paise - m.tally_paise) << "</td></tr>\n";
  out << "</table>\n<h2>The difference of each month's debits</h2>\n";
  BarChart(out, r);

  HtmlList(out, "In the database, not in Tally", r.only_database);
  HtmlList(out, "In Tally, not in the database", r.only_tally);
  if (!r.different.empty()) {
    out << "<h2>In both, but different (" << r.different.size() << ")</h2>\n<table>\n"
        << "<tr><th>Voucher</th><th>Field</th><th>Database</th><th>Tally</th></tr>\n";
    for (const auto& d : r.different)
      for (const auto& f : d.fields)
        out << "<tr><td>" << Html(d.voucher) << "</td><td>" << Html(f.field) << "</td><td>" << Html(f.database)
            << "</td><td>" << Html(f.tally) << "</td></tr>\n";
    out << "</table>\n";
  }
  // Asked before the heading is written, so that books whose ledgers agree get no empty table; the
  // loop then picks its rows by the same test.
  if (std::any_of(r.ledgers.begin(), r.ledgers.end(), LedgerDiffers)) {
    out << "<h2>Ledgers whose totals differ</h2>\n<table>\n<tr><th>Ledger</th><th class=\"n\">Database Dr</th>"
           "<th class=\"n\">Database Cr</th><th class=\"n\">Tally Dr</th><th class=\"n\">Tally Cr</th>"
           "<th class=\"n\">Difference</th></tr>\n";
    for (const auto& l : r.ledgers)
      if (LedgerDiffers(l))
        out << "<tr><td>" << Html(l.ledger) << "</td><td class=\"n\">" << GroupedRupeesText(l.database_debit)
            << "</td><td class=\"n\">" << GroupedRupeesText(l.database_credit) << "</td><td class=\"n\">"
            << GroupedRupeesText(l.tally_debit) << "</td><td class=\"n\">" << GroupedRupeesText(l.tally_credit)
            << "</td><td class=\"n\">" << SignedRupeesText(l.Difference()) << "</td></tr>\n";
    out << "</table>\n";
  }
  out << "</body>\n</html>\n";
}

}  // namespace tally::reconcile
