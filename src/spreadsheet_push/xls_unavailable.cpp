// The reader of .xls where the build has no library for it (the Windows
// build: the compound file is read with libgsf, which needs GLib). The file
// is told in words what to do instead.
#include "spreadsheet_push/sheet_reading.h"
#include "spreadsheet_push/workbook.h"

namespace tally {

void ReadXls(const SheetRequest&, SheetReading&) {
  throw WorkbookError("this build of the program cannot read .xls workbooks (Excel 97-2003) yet: "
                      "save it as .xlsx from the spreadsheet program");
}

}  // namespace tally
