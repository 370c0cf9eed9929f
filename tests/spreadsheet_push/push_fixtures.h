#pragma once

#include <filesystem>
#include <functional>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace tally::test {

// A Python literal for a text cell.
std::string Py(const std::string& text);

// Writes an .xls workbook with Debian's xlwt. Each row is a list of cells
// given as Python expressions ("'Bolt'", "12.5", "date(2024, 3, 1)"; an
// empty string leaves the cell empty); dates get a date format. The first
// sheet holds the rows; a second sheet holds other texts, which a reader of
// the first sheet must never see. "Fmt(123456789012345, '0')" writes a
// number with that number format, "Rich('Bold', ' plain')" a rich text
// whose even pieces are bold, "xlwt.Formula('1/0')" a formula (which xlwt
// stores without a result: ConvertWorkbook calculates it).
void WriteWorkbook(const std::filesystem::path& file,
                   const std::vector<std::vector<std::string>>& rows);

// Saves the workbook again with Gnumeric's ssconvert, its formulas
// calculated, as type: an exporter of Gnumeric's ("MS Excel(tm) 97" is
// "Gnumeric_Excel:excel_biff8", .xlsx "Gnumeric_Excel:xlsx2", .ods
// "Gnumeric_OpenCalc:openoffice"), or "csv" for the cells as the sheet
// shows them, separated by commas (of the sheet "Items", the first of
// WriteWorkbook).
void ConvertWorkbook(const std::filesystem::path& from, const std::filesystem::path& to,
                     const std::string& type);

// Saves the workbook again with LibreOffice (headless), with its filter
// ("Calc MS Excel 2007 XML", "calc8", "MS Excel 97"), as a file of that
// extension in a folder beside it; gives the file's path.
std::filesystem::path SaveWithLibreOffice(const std::filesystem::path& from, const std::string& filter,
                                          const std::string& extension);

// Saves the workbook again with LibreOffice (headless), with its filter, as
// above, protected by the password "secret": through a Basic macro in a
// profile of its own, since the command line sets no password.
std::filesystem::path SaveWithPasswordByLibreOffice(const std::filesystem::path& from, const std::string& filter,
                                                    const std::string& extension);

// Tally's answers to an import request.
std::string TallyCreated();
std::string TallyRefused(const std::string& line_error);
// An answer of this many bytes, made as it is sent (a Tally reply whose
// LINEERROR goes on and on): with its length announced, or chunked.
void AnswerHuge(httplib::Response& reply, std::size_t bytes, bool chunked);

// A Tally server on loopback: records every import it is sent and answers
// as answer says (by default: created). An export (what a run reads before
// it sends) is answered with one company, "Fake Co", that has nothing, and
// is not recorded.
class FakeTally {
 public:
  using Answer = std::function<void(const std::string& body, httplib::Response& reply)>;
  explicit FakeTally(Answer answer = {});
  ~FakeTally();
  FakeTally(const FakeTally&) = delete;
  FakeTally& operator=(const FakeTally&) = delete;

  std::string url() const;
  std::vector<std::string> bodies() const;

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  Answer answer_;
  mutable std::mutex mutex_;
  std::vector<std::string> bodies_;
};

// A port on loopback where connections are taken in and never answered: it
// listens, and nobody accepts.
class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  std::string url() const;

 private:
  std::intptr_t fd_ = -1;
  int port_ = 0;
};

// A port on loopback where nothing listens: held, so that nothing else
// takes it, but not listening, so a connection is refused.
class ClosedPort {
 public:
  ClosedPort();
  ~ClosedPort();
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;
  std::string url() const;

 private:
  std::intptr_t fd_ = -1;
  int port_ = 0;
};

}  // namespace tally::test
