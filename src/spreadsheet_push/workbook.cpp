#include "spreadsheet_push/workbook.h"

#include <freexl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdint>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "text/number_text.h"

namespace tally {
namespace {

// FreeXL has no texts of its own for its codes; these are its header's.
const char* Meaning(int code) {
  switch (code) {
    case FREEXL_FILE_NOT_FOUND: return "the file does not exist or cannot be read";
    case FREEXL_INSUFFICIENT_MEMORY: return "out of memory";
    case FREEXL_INVALID_CFBF_HEADER: return "no valid CFBF header";
    case FREEXL_CFBF_READ_ERROR: return "read error in the CFBF container";
    case FREEXL_CFBF_SEEK_ERROR: return "seek error in the CFBF container";
    case FREEXL_CFBF_INVALID_SIGNATURE: return "invalid CFBF signature";
    case FREEXL_CFBF_INVALID_SECTOR_SIZE: return "invalid CFBF sector size";
    case FREEXL_CFBF_EMPTY_FAT_CHAIN: return "empty CFBF FAT chain";
    case FREEXL_CFBF_ILLEGAL_FAT_ENTRY: return "illegal CFBF FAT entry";
    case FREEXL_BIFF_INVALID_BOF: return "invalid BIFF BOF record";
    case FREEXL_BIFF_INVALID_SST: return "invalid shared string table";
    case FREEXL_BIFF_ILLEGAL_SST_INDEX: return "illegal shared string index";
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND: return "no BIFF workbook stream";
    case FREEXL_BIFF_ILLEGAL_SHEET_INDEX: return "no such worksheet";
    case FREEXL_INVALID_CHARACTER: return "a character outside the workbook's code page";
    case FREEXL_UNSUPPORTED_CHARSET: return "the workbook's code page is not supported";
    case FREEXL_ILLEGAL_CELL_ROW_COL: return "cell outside the sheet";
    case FREEXL_ILLEGAL_RK_VALUE: return "a number that cannot be decoded";
    case FREEXL_INVALID_MINI_STREAM: return "invalid mini stream";
    case FREEXL_CFBF_ILLEGAL_MINI_FAT_ENTRY: return "illegal mini FAT entry";
    case FREEXL_CRAFTED_FILE: return "a severely damaged file";
    default: return "unknown error";
  }
}

// The codes with which FreeXL turns away a file that is no .xls workbook at
// all (a text, an .xlsx, an empty file), rather than a damaged one.
bool NotAWorkbook(int code) {
  return (code <= FREEXL_INVALID_CFBF_HEADER && code >= FREEXL_BIFF_INVALID_BOF) ||
         code == FREEXL_BIFF_WORKBOOK_NOT_FOUND;
}

// "2024-03-01" as "01/03/2024".
std::string DayFirst(std::string_view iso) {
  if (iso.size() < 10) return std::string(iso);
  std::string out;
  out += iso.substr(8, 2);
  out += '/';
  out += iso.substr(5, 2);
  out += '/';
  out += iso.substr(0, 4);
  out += iso.substr(10);  // " hh:mm:ss" of a date and time
  return out;
}

// What a reading of the workbook gives: the sheet's size and the cells read,
// or the reason it could not be read.
struct Reading {
  std::string failure;
  unsigned sheet_rows = 0;
  unsigned sheet_columns = 0;
  std::vector<Workbook::Cell> cells;
};

class FreeXl {
 public:
  explicit FreeXl(const std::filesystem::path& path) : path_(path) {}
  ~FreeXl() {
    if (handle_ != nullptr) freexl_close(handle_);
  }
  FreeXl(const FreeXl&) = delete;
  FreeXl& operator=(const FreeXl&) = delete;

  const void*& handle() { return handle_; }

  // Throws WorkbookError with FreeXL's meaning unless code is FREEXL_OK.
  void check(int code) const {
    if (code == FREEXL_OK) return;
    const std::string freexl = "FreeXL error " + std::to_string(code) + ": " + Meaning(code);
    if (NotAWorkbook(code))
      throw WorkbookError("Cannot read the workbook " + path_.string() +
                          ": it is not an .xls workbook (" + freexl + ")");
    throw WorkbookError("Cannot read the workbook " + path_.string() + ": " + freexl);
  }

 private:
  const std::filesystem::path& path_;
  const void* handle_ = nullptr;
};

std::string CellValueText(const FreeXL_CellValue& v) {
  switch (v.type) {
    case FREEXL_CELL_INT: return PlainNumberText(static_cast<std::int64_t>(v.value.int_value));
    case FREEXL_CELL_DOUBLE: return PlainNumberText(v.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_TIME: return v.value.text_value == nullptr ? "" : v.value.text_value;
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
      return v.value.text_value == nullptr ? "" : DayFirst(v.value.text_value);
    default: return {};  // FREEXL_CELL_NULL
  }
}

Reading ReadWithFreeXl(const std::filesystem::path& path, int rows, int columns) {
  Reading r;
  try {
    FreeXl xl(path);
    const int opened = freexl_open(path.c_str(), &xl.handle());
    if (opened == FREEXL_FILE_NOT_FOUND) {
      // FreeXL says only that; the system says why.
      std::FILE* f = std::fopen(path.c_str(), "rb");
      const std::string why = f == nullptr ? std::strerror(errno) : Meaning(opened);
      if (f != nullptr) std::fclose(f);
      throw WorkbookError("Cannot read the workbook " + path.string() + ": " + why);
    }
    xl.check(opened);
    unsigned int info = 0;
    xl.check(freexl_get_info(xl.handle(), FREEXL_BIFF_PASSWORD, &info));
    if (info == FREEXL_BIFF_OBFUSCATED)
      throw WorkbookError("Cannot read the workbook " + path.string() +
                          ": it is protected by a password");
    xl.check(freexl_get_info(xl.handle(), FREEXL_BIFF_SHEET_COUNT, &info));
    if (info == 0)
      throw WorkbookError("Cannot read the workbook " + path.string() + ": it has no sheet");
    xl.check(freexl_select_active_worksheet(xl.handle(), 0));
    unsigned short sheet_columns = 0;
    xl.check(freexl_worksheet_dimensions(xl.handle(), &r.sheet_rows, &sheet_columns));
    r.sheet_columns = sheet_columns;
    for (int row = 1; row <= rows; ++row) {
      for (int column = 1; column <= columns; ++column) {
        Workbook::Cell& cell = r.cells.emplace_back();
        if (static_cast<unsigned>(row) > r.sheet_rows ||
            static_cast<unsigned>(column) > r.sheet_columns)
          continue;  // past the sheet's end: empty
        FreeXL_CellValue v{};
        try {
          xl.check(freexl_get_cell_value(xl.handle(), static_cast<unsigned>(row - 1),
                                         static_cast<unsigned short>(column - 1), &v));
          cell.text = CellValueText(v);
        } catch (const WorkbookError& e) {
          cell.error = e.what();
        }
      }
    }
  } catch (const WorkbookError& e) {
    r.failure = e.what();
  }
  return r;
}

#if defined(__unix__) || defined(__APPLE__)

// The reading travels from the child as texts, each a length and its bytes.
void PutText(std::string& out, const std::string& s) {
  const auto n = static_cast<std::uint32_t>(s.size());
  out.append(reinterpret_cast<const char*>(&n), sizeof n);
  out += s;
}

bool GetText(std::string_view& in, std::string& s) {
  std::uint32_t n = 0;
  if (in.size() < sizeof n) return false;
  std::memcpy(&n, in.data(), sizeof n);
  in.remove_prefix(sizeof n);
  if (in.size() < n) return false;
  s.assign(in.substr(0, n));
  in.remove_prefix(n);
  return true;
}

std::string Encode(const Reading& r) {
  std::string out;
  PutText(out, r.failure);
  PutText(out, std::to_string(r.sheet_rows) + " " + std::to_string(r.sheet_columns));
  for (const auto& c : r.cells) {
    PutText(out, c.text);
    PutText(out, c.error);
  }
  PutText(out, "end");
  return out;
}

bool Decode(std::string_view in, std::size_t cells, Reading& r) {
  std::string size;
  if (!GetText(in, r.failure) || !GetText(in, size)) return false;
  if (std::sscanf(size.c_str(), "%u %u", &r.sheet_rows, &r.sheet_columns) != 2) return false;
  if (!r.failure.empty()) cells = 0;
  r.cells.resize(cells);
  for (auto& c : r.cells)
    if (!GetText(in, c.text) || !GetText(in, c.error)) return false;
  std::string end;
  return GetText(in, end) && end == "end" && in.empty();
}

Reading Read(const std::filesystem::path& path, int rows, int columns) {
  int fds[2];
  if (::pipe(fds) != 0) return ReadWithFreeXl(path, rows, columns);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return ReadWithFreeXl(path, rows, columns);
  }
  if (pid == 0) {
    // The child: read, hand the reading over, and end without running the
    // parent's exit handlers. What a crashing reader would print is not the
    // user's to see.
    ::close(fds[0]);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, STDERR_FILENO);
    const std::string out = Encode(ReadWithFreeXl(path, rows, columns));
    std::size_t sent = 0;
    while (sent < out.size()) {
      const ssize_t n = ::write(fds[1], out.data() + sent, out.size() - sent);
      if (n <= 0) ::_exit(3);
      sent += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string in;
  char buf[1 << 14];
  for (;;) {
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n > 0) {
      in.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  Reading r;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      !Decode(in, static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns), r)) {
    r = Reading{};
    r.failure = "Cannot read the workbook " + path.string() +
                ": it is damaged (the workbook reader stopped on it)";
  }
  return r;
}

#else

Reading Read(const std::filesystem::path& path, int rows, int columns) {
  return ReadWithFreeXl(path, rows, columns);
}

#endif

}  // namespace

Workbook::Workbook(std::filesystem::path path, int rows, int columns)
    : path_(std::move(path)), read_rows_(rows), read_columns_(columns) {
  std::error_code ec;
  if (std::filesystem::is_directory(path_, ec))
    throw WorkbookError("Cannot read the workbook " + path_.string() + ": it is a folder");
  Reading r = Read(path_, rows, columns);
  if (!r.failure.empty()) throw WorkbookError(r.failure);
  sheet_rows_ = r.sheet_rows;
  sheet_columns_ = r.sheet_columns;
  cells_ = std::move(r.cells);
}

std::string Workbook::ValueText(int row, int column) const {
  if (row < 1 || column < 1 || static_cast<unsigned>(row) > sheet_rows_ ||
      static_cast<unsigned>(column) > sheet_columns_)
    return {};
  if (row > read_rows_ || column > read_columns_)
    throw std::out_of_range("cell " + std::to_string(row) + "," + std::to_string(column) +
                            " of " + path_.string() + " was not read");
  const Cell& cell = cells_[static_cast<std::size_t>((row - 1) * read_columns_ + (column - 1))];
  if (!cell.error.empty()) throw WorkbookError(cell.error);
  return cell.text;
}

}  // namespace tally
