// A workbook that is damaged: the push names it with what is wrong and sends
// nothing. (A missing file, a file that is no workbook and an empty one are
// the push's own tests.)

#include <gtest/gtest.h>

#include "faults/fault_support.h"
#include "spreadsheet_push/push_fixtures.h"

namespace tally {
namespace {

// A real workbook of 50 item rows, and copies of it damaged.
struct Workbooks {
  Workbooks() {
    std::vector<std::vector<std::string>> rows;
    for (int r = 1; r <= 50; ++r)
      rows.push_back({test::Py("Item " + std::to_string(r)), test::Py("Group"), test::Py("Nos")});
    test::WriteWorkbook(dir / "whole.xls", rows);
    whole = test::ReadFile(dir / "whole.xls");
  }
  // Runs the push on a damaged copy: status 1, the workbook named with what
  // is wrong, and no request sent.
  void ExpectRefused(const std::string& name, const std::string& content, const std::string& says) {
    test::WriteFile(dir / name, content);
    test::FakeTally tally;
    const auto r = test::RunProgram({"push", (dir / name).string(), "--url", tally.url()});
    EXPECT_EQ(r.status, 1) << name << ": " << r.out << r.err;
    const std::string said =
        "tallyimport push: Cannot read the workbook " + (dir / name).string() + ": " + says;
    EXPECT_EQ(r.err.substr(0, said.size()), said) << r.err;
    EXPECT_TRUE(tally.bodies().empty()) << name;
  }

  test::TempDir dir;
  std::string whole;
};

TEST(DamagedWorkbook, IsNamedWithWhatIsWrongAndNothingIsSent) {
  Workbooks w;
  ASSERT_GT(w.whole.size(), 4096u);
  std::string headless = w.whole;
  for (std::size_t i = 0; i < 512; ++i) headless[i] = '\0';
  w.ExpectRefused("cut-short.xls", w.whole.substr(0, w.whole.size() / 3),
                  "it is damaged: its compound file is cut short");
  w.ExpectRefused("no-header.xls", headless,
                  "it is not a workbook (the push reads .xls, .xlsx, .ods and .csv workbooks)");
}

// FreeXL 1.0.6 (Debian 12) reads past a stack buffer (in iconv, 43947 bytes)
// on this workbook, whose records after the first kilobyte are garbage. The
// reading runs in a child process, so the push still ends with the workbook
// named: with FreeXL's own error where the over-read goes unnoticed, as
// damaged where it brings the reader down (as AddressSanitizer does).
TEST(DamagedWorkbook, GarbledRecordsAreRefusedWithoutReadingPastABuffer) {
  Workbooks w;
  std::string garbled = w.whole;
  for (std::size_t i = 1024; i < garbled.size(); ++i) garbled[i] = '\xAB';
  w.ExpectRefused("garbled.xls", garbled, "");
}

}  // namespace
}  // namespace tally
