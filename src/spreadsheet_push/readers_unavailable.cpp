// The readers of the formats that a build has no library for (the Windows
// build, which has no libgsf: it needs GLib). The file is told in words what
// to do instead.
#include "spreadsheet_push/sheet_reading.h"
#include "spreadsheet_push/workbook.h"

namespace tally {

void ReadXls(const SheetRequest&, SheetReading&) {
  throw WorkbookError("this build of the program cannot read .xls workbooks (Excel 97-2003): "
                      "save it as .csv from the spreadsheet program");
}

void ReadXlsx(const SheetRequest&, SheetReading&) {
  throw WorkbookError("this build of the program cannot read .xlsx workbooks yet: "
                      "save it as .csv from the spreadsheet program");
}

void ReadOds(const SheetRequest&, SheetReading&) {
  throw WorkbookError("this build of the program cannot read .ods workbooks yet: "
                      "save it as .csv from the spreadsheet program");
}

}  // namespace tally
