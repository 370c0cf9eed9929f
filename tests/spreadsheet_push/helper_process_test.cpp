#include <gtest/gtest.h>

#include "platform/helper_process.h"
#include "spreadsheet_push/push_fixtures.h"
#include "spreadsheet_push/workbook.h"
#include "support/fixtures.h"

namespace tally {
namespace {

// Sets the helper program for one test, and the tests' own again after it.
class HelperProgramFor {
 public:
  explicit HelperProgramFor(std::filesystem::path program) : before_(HelperProgram()) {
    SetHelperProgram(std::move(program));
  }
  ~HelperProgramFor() { SetHelperProgram(before_); }

 private:
  std::filesystem::path before_;
};

std::vector<std::string> Texts(const Workbook& w) {
  std::vector<std::string> out;
  for (int row = 1; row <= 3; ++row)
    for (int column = 1; column <= 3; ++column) out.push_back(w.ValueText(row, column));
  return out;
}

// The program reads the workbook in a helper of its own: the cells are
// those that a reading in this process gives. A helper that fails makes it
// a workbook that cannot be read; one that cannot be started leaves the
// reading to this process.
TEST(WorkbookHelper, ReadsAsThisProcessWouldOrRefusesTheWorkbook) {
  test::TempDir dir;
  const auto file = dir / "items.xls";
  test::WriteWorkbook(file, {{test::Py("Bolt"), test::Py("Hardware"), test::Py("Nos")},
                             {test::Py("Caf\u00e9 & <Co>"), "12.5", ""}});
  std::vector<std::string> in_process;
  {
    HelperProgramFor none("");
    in_process = Texts(Workbook(file));
  }
  ASSERT_EQ(in_process[3], "Caf\u00e9 & <Co>");
  {
    HelperProgramFor program(TALLYIMPORT_BIN);
    EXPECT_EQ(Texts(Workbook(file)), in_process);
  }
  {
    HelperProgramFor missing(dir / "no-such-program");
    EXPECT_EQ(Texts(Workbook(file)), in_process);
  }
  {
    HelperProgramFor failing("/bin/false");
    try {
      Workbook w(file);
      ADD_FAILURE() << "read with a failing helper";
    } catch (const WorkbookError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot read the workbook " + file.string() +
                                           ": it is damaged (the workbook reader stopped on it)");
    }
  }
}

// The hidden sub-command, started other than by the program: it says
// nothing and fails.
TEST(WorkbookHelper, TheHiddenSubCommandGivenWrongArgumentsFails) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{kReadWorkbookCommand},
        std::vector<std::string>{kReadWorkbookCommand, "x.xls", "many", "10"}}) {
    const auto r = test::RunProgram(args);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace
}  // namespace tally
