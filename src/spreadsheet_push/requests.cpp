/*
 * Turns a sheet row into the XML of one Tally master, a stock item or a ledger, and wraps it in a
 * request envelope. Cells pass through one path, trimmed and then escaped, before they are set
 * between tags. Nothing here judges whether a row is fit to send; that is left to the caller.
 */
#include "spreadsheet_push/requests.h"

#include "tally_link/request_envelope.h"
#include "xml_output/envelope.h"
#include "text/xml_text.h"

namespace tally {
namespace {

// Only the space character is trimmed; tabs stay. "  Bolt " has first 2 and last 5, so 5 - 2 + 1 =
// 4 characters are kept. The early return is needed because substr() would throw at npos.
std::string TrimBlanks(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The text of a master, built in memory piece by piece.
class MasterText final : public LineSink {
 public:
  // A piece followed by CR LF.
  void WriteLine(std::string_view piece) override {
    text_ += piece;
    text_ += "\r\n";
  }
  // A piece with no line end: it stands at the start of the next line.
  void Piece(std::string_view piece) { text_ += piece; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace

std::string TrimmedValueText(const Workbook& sheet, std::int16_t row, int column) {
  return TrimBlanks(sheet.ValueText(row, column));
}

std::string CellText(const Workbook& sheet, std::int16_t row, int column) {
  return EscapeXmlText(TrimmedValueText(sheet, row, column));
}

// Empty cells still give their elements, with nothing inside.
std::string BuildStockItemEnvelope(const Workbook& sheet, std::int16_t row) {
  const auto cell = [&](int n) { return CellText(sheet, row, n); };
  MasterText m;
  m.WriteLine("<STOCKITEM>");
  m.WriteLine("<NAME>" + cell(1) + "</NAME>");
  m.WriteLine("<PARENT>" + cell(2) + "</PARENT>");
  m.WriteLine("<BASEUNITS>" + cell(3) + "</BASEUNITS>");
  m.WriteLine("</STOCKITEM>");
  return RequestEnvelope(m.text());
}

std::string BuildLedgerEnvelope(const Workbook& sheet, std::int16_t row) {
  // One place more than the columns, so that c[n] is column n; c[0] stays unused.
  std::string c[11];
  for (int n = 1; n <= 10; ++n) c[n] = CellText(sheet, row, n);
  const auto filled = [&c](int n) { return !c[n].empty(); };
  // The list's tags are written only when it will hold a line, so no empty list is sent.
  const bool address = filled(4) || filled(5) || filled(6);
  MasterText m;
  m.WriteLine("<LEDGER>");
  m.WriteLine("<NAME.LIST>");
  m.WriteLine("<NAME>" + c[2] + "</NAME>");
  if (filled(1)) m.WriteLine("<NAME>" + c[1] + "</NAME>");
  m.WriteLine("</NAME.LIST>");
  m.WriteLine("<PARENT>" + c[3] + "</PARENT>");
  if (address) m.WriteLine("<ADDRESS.LIST>");
  if (filled(4)) m.WriteLine("<ADDRESS>" + c[4] + "</ADDRESS>");
  if (filled(5)) m.WriteLine("<ADDRESS>" + c[5] + "</ADDRESS>");
  if (filled(6)) m.WriteLine("<ADDRESS>" + c[6] + "</ADDRESS>");
  if (address) m.WriteLine("</ADDRESS.LIST>");
  // These pieces end no line, so those filled in run on into the ADDITIONALNAME line, whose CR LF
  // closes them all.
  if (filled(7)) m.Piece("<STATENAME>" + c[7] + "</STATENAME>");
  if (filled(8)) m.Piece("<LEDGERPHONE>" + c[8] + "</LEDGERPHONE>");
  if (filled(9)) m.Piece("<LEDGERFAX>" + c[9] + "</LEDGERFAX>");
  if (filled(10)) m.Piece("<EMAIL>" + c[10] + "</EMAIL>");
  m.WriteLine("<ADDITIONALNAME>" + c[2] + "</ADDITIONALNAME>");
  m.WriteLine("</LEDGER>");
  return RequestEnvelope(m.text());
}

}  // namespace tally
