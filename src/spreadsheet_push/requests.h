#pragma once

#include <cstdint>
#include <string>

#include "spreadsheet_push/workbook.h"

namespace tally {

// The value's text of a row's column without its leading and trailing
// blanks, as the user reads it.
std::string TrimmedValueText(const Workbook& sheet, std::int16_t row, int column);

// The cell text of a row's column as it goes into a request: the trimmed
// value's text escaped as the import files' texts are (EscapeXmlText), so
// that a cell holding "&" or "<" still makes well-formed XML and every
// character outside ASCII is a character reference.
std::string CellText(const Workbook& sheet, std::int16_t row, int column);

// The request envelope that creates the stock item of a row: name, parent
// and base unit from columns 1 to 3.
std::string BuildStockItemEnvelope(const Workbook& sheet, std::int16_t row);

// The request envelope that creates the ledger of a row: columns 2 and 1 as
// its names, 3 its parent, 4 to 6 its address, 7 to 10 its state, phone, fax
// and e-mail.
std::string BuildLedgerEnvelope(const Workbook& sheet, std::int16_t row);

}  // namespace tally
