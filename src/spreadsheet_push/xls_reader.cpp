// The .xls reader: FreeXL reads the cells it knows; what it leaves empty -
// formula results, and the text cells that some writers put in records
// FreeXL skips - is read from the BIFF records themselves, in the workbook
// stream of the compound file.
#include <freexl.h>
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "spreadsheet_push/cell_text.h"
#include "spreadsheet_push/compound_file.h"
#include "spreadsheet_push/sheet_reading.h"
#include "spreadsheet_push/workbook.h"
#include "platform/paths.h"
#include "text/number_text.h"

namespace tally {
namespace {

// FreeXL has no texts of its own for its codes; these say what its header's
// names mean.
const char* Meaning(int code) {
  switch (code) {
    case FREEXL_FILE_NOT_FOUND: return "the file cannot be read";
    case FREEXL_INSUFFICIENT_MEMORY: return "there is not enough memory to read it";
    case FREEXL_INVALID_CFBF_HEADER: return "its compound file header is not valid";
    case FREEXL_CFBF_READ_ERROR: return "its compound file is cut short";
    case FREEXL_CFBF_SEEK_ERROR: return "its compound file points past its end";
    case FREEXL_CFBF_INVALID_SIGNATURE: return "its compound file signature is wrong";
    case FREEXL_CFBF_INVALID_SECTOR_SIZE: return "its compound file has a wrong sector size";
    case FREEXL_CFBF_EMPTY_FAT_CHAIN: return "its compound file has an empty sector chain";
    case FREEXL_CFBF_ILLEGAL_FAT_ENTRY: return "its compound file has a broken sector chain";
    case FREEXL_BIFF_INVALID_BOF: return "its workbook stream does not start as a workbook";
    case FREEXL_BIFF_INVALID_SST: return "its table of texts is broken";
    case FREEXL_BIFF_ILLEGAL_SST_INDEX: return "a cell names a text that is not in its table of texts";
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND: return "it holds no workbook stream";
    case FREEXL_BIFF_ILLEGAL_SHEET_INDEX: return "it has no such worksheet";
    case FREEXL_INVALID_CHARACTER: return "a text holds a character outside the workbook's code page";
    case FREEXL_UNSUPPORTED_CHARSET: return "its code page is not supported";
    case FREEXL_ILLEGAL_CELL_ROW_COL: return "a cell lies outside the sheet";
    case FREEXL_ILLEGAL_RK_VALUE: return "a number cannot be decoded";
    case FREEXL_INVALID_MINI_STREAM: return "its compound file has a broken mini stream";
    case FREEXL_CFBF_ILLEGAL_MINI_FAT_ENTRY: return "its compound file has a broken mini sector chain";
    case FREEXL_CRAFTED_FILE: return "it is severely damaged";
    default: return "it is of a form the .xls reader does not know";
  }
}

class FreeXl {
 public:
  FreeXl() = default;
  ~FreeXl() {
    if (handle_ != nullptr) freexl_close(handle_);
  }
  FreeXl(const FreeXl&) = delete;
  FreeXl& operator=(const FreeXl&) = delete;

  const void*& handle() { return handle_; }

  // Throws WorkbookError with what the code means unless it is FREEXL_OK.
  static void check(int code) {
    if (code == FREEXL_OK) return;
    const std::string meaning = Meaning(code);
    if (code == FREEXL_INSUFFICIENT_MEMORY || meaning.starts_with("it "))
      throw WorkbookError(meaning + " (save it again as .xls of Excel 97 or later, or as .xlsx)");
    throw WorkbookError("it is damaged: " + meaning);
  }

 private:
  const void* handle_ = nullptr;
};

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

// A cell's text, its beginning only where it is too long.
void SetText(SheetCell& cell, std::string_view text) {
  cell_text::BoundedText bounded;
  bounded.Append(text);
  cell.too_long = bounded.too_long();
  cell.text = bounded.Take();
}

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

// --- The BIFF records ---------------------------------------------------


// The workbook stream of the compound file ("Workbook", or "Book" of Excel
// 5 and 95), or nothing when there is none.
std::optional<CompoundStream> WorkbookStream(const CompoundFile& ole, bool& biff8) {
  biff8 = true;
  std::optional<CompoundStream> stream = ole.Stream("Workbook");
  if (!stream) {
    biff8 = false;
    stream = ole.Stream("Book");
  }
  return stream;
}

std::uint16_t U16(std::string_view d, std::size_t at) {
  if (at + 2 > d.size()) return 0;
  return static_cast<std::uint16_t>(static_cast<unsigned char>(d[at]) |
                                    static_cast<unsigned char>(d[at + 1]) << 8);
}

std::uint32_t U32(std::string_view d, std::size_t at) {
  return static_cast<std::uint32_t>(U16(d, at)) | static_cast<std::uint32_t>(U16(d, at + 2)) << 16;
}

double F64(std::string_view d, std::size_t at) {
  double v = 0;
  if (at + 8 <= d.size()) std::memcpy(&v, d.data() + at, 8);  // little-endian, as the machine
  return v;
}

// Characters of a BIFF8 string: `count` of them from `at`, one byte each
// (the low bytes of UTF-16) or two (UTF-16LE); `at` moves past them, or to
// the end of the record when it ends first.
std::size_t AppendChars(std::string& out, std::string_view d, std::size_t at, std::size_t count,
                        bool wide) {
  std::size_t done = 0;
  while (done < count && at + (wide ? 2 : 1) <= d.size()) {
    std::uint32_t cp = wide ? U16(d, at) : static_cast<unsigned char>(d[at]);
    at += wide ? 2 : 1;
    ++done;
    if (wide && cp >= 0xD800 && cp < 0xDC00 && done < count && at + 2 <= d.size()) {
      const std::uint32_t low = U16(d, at);
      if (low >= 0xDC00 && low < 0xE000) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        at += 2;
        ++done;
      }
    }
    cell_text::AppendUtf8(out, cp);
  }
  return done;
}

// A text in the workbook's code page (Excel 5 and 95) as UTF-8.
std::string FromCodePage(std::string_view bytes, int code_page) {
  const std::string name = code_page == 0 || code_page == 1200 ? "CP1252" : "CP" + std::to_string(code_page);
  iconv_t cd = iconv_open("UTF-8", name.c_str());
  std::string out;
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    for (unsigned char c : bytes) cell_text::AppendUtf8(out, c);
    return out;
  }
  std::string in(bytes);
  char* inp = in.data();
  std::size_t inleft = in.size();
  std::string buf(in.size() * 4 + 8, '\0');
  char* outp = buf.data();
  std::size_t outleft = buf.size();
  while (inleft > 0) {
    if (iconv(cd, &inp, &inleft, &outp, &outleft) != static_cast<std::size_t>(-1)) break;
    if (errno != EILSEQ && errno != EINVAL) break;
    *outp++ = '?';  // a byte the code page has no character for
    --outleft;
    ++inp;
    --inleft;
  }
  iconv_close(cd);
  buf.resize(buf.size() - outleft);
  return buf;
}

// FreeXL holds the whole of an .xls once it is open: 16 bytes for each cell
// that the sheets declare, filled or not, and every text, at five to seven
// times the bytes they take in the file. These bound what it is given.
constexpr std::uint64_t kMostCells = 4000000;
constexpr std::uint64_t kLargestStream = std::uint64_t{10} << 20;

// The BIFF records of a workbook stream, read one at a time.
class BiffRecords {
 public:
  static constexpr std::uint16_t kBof = 0x0809, kEof = 0x000A, kFilePass = 0x002F, kBoundSheet = 0x0085,
                                 kDimensions = 0x0200;

  struct Record {
    std::uint16_t type = 0;
    std::string data;
  };

  explicit BiffRecords(CompoundStream stream) : stream_(std::move(stream)) {}

  // The record at `at`, which then is the offset of the one after it; false
  // at the stream's end or where a record is cut short.
  bool Next(std::size_t& at, Record& r) const {
    unsigned char head[4];
    if (!stream_.Read(at, 4, head)) return false;
    r.type = static_cast<std::uint16_t>(head[0] | head[1] << 8);
    const std::size_t size = static_cast<std::size_t>(head[2] | head[3] << 8);
    r.data.resize(size);
    if (!stream_.Read(at + 4, size, r.data.data())) return false;
    at += 4 + size;
    return true;
  }

  // The cells that the DIMENSIONS records of all the sheets declare: FreeXL
  // sets aside room for every one of them when it opens the workbook.
  std::uint64_t DeclaredCells(bool biff8) const {
    std::size_t at = 0;
    Record r;
    if (!Next(at, r) || r.type != kBof) return 0;
    std::vector<std::size_t> sheets;
    while (Next(at, r) && r.type != kEof)
      if (r.type == kBoundSheet && r.data.size() >= 4) sheets.push_back(U32(r.data, 0));
    std::uint64_t cells = 0;
    for (std::size_t sheet : sheets) {
      if (!Next(sheet, r) || r.type != kBof) continue;
      while (Next(sheet, r) && r.type != kEof && r.type != kBof) {
        if (r.type != kDimensions) continue;
        const std::uint64_t rows = biff8 ? U32(r.data, 4) : U16(r.data, 2);
        const std::uint64_t columns = U16(r.data, biff8 ? 10 : 6);
        cells += rows * columns;
        break;
      }
    }
    return cells;
  }

  // Whether the workbook's globals hold a FILEPASS record: the records after
  // it are encrypted by a password.
  bool Encrypted() const {
    std::size_t at = 0;
    Record r;
    if (!Next(at, r) || r.type != kBof) return false;
    while (Next(at, r) && r.type != kEof)
      if (r.type == kFilePass) return true;
    return false;
  }

 private:
  CompoundStream stream_;
};

// Reads what FreeXL leaves out of the first sheet's records into the cells
// that FreeXL left empty.
class BiffOverlay {
 public:
  BiffOverlay(const BiffRecords& records, bool biff8) : records_(records), biff8_(biff8) {}

  void Apply(const SheetRequest& request, SheetReading& reading) {
    std::size_t sheet_at = 0;
    if (!ReadGlobals(sheet_at) || sheet_at == 0) return;
    std::size_t at = sheet_at;
    Record r;
    if (!Next(at, r) || r.type != kBof) return;
    long formula_row = -1, formula_column = -1;  // a formula whose text result follows
    SheetCell looked;  // a cell of the rows looked at
    // The cell of the record to fill in: one read that FreeXL left empty,
    // or one looked at; nothing for any other.
    const auto target = [&](long row, long column) -> SheetCell* {
      if (request.Holds(row, column)) {
        SheetCell& cell = request.At(reading, row, column);
        return cell.text.empty() && cell.error.empty() ? &cell : nullptr;
      }
      if (!request.LooksAt(row, column)) return nullptr;
      looked = SheetCell{};
      return &looked;
    };
    const auto filled = [&](long row, long column) {
      if (request.LooksAt(row, column) && HoldsData(looked)) request.MarkRow(reading, row);
    };
    while (Next(at, r) && r.type != kEof) {
      const std::string_view d = r.data;
      const long row = U16(d, 0), column = U16(d, 2);
      switch (r.type) {
        case kFormula: {
          formula_row = -1;
          SheetCell* cell = d.size() < 14 ? nullptr : target(row, column);
          if (cell == nullptr) break;
          if (U16(d, 12) != 0xFFFF) {
            const double value = F64(d, 6);
            cell->text = cell_text::NumberText(value, ShapeOfXf(U16(d, 4)), system_);
            cell->zero_formula = value == 0;
            filled(row, column);
            break;
          }
          const auto kind = static_cast<unsigned char>(d[6]);
          const auto value = static_cast<unsigned char>(d[8]);
          if (kind == 0) {
            formula_row = row;
            formula_column = column;
          } else if (kind == 1) {
            cell->text = cell_text::BoolText(value != 0);
          } else if (kind == 2) {
            cell->text = cell_text::ErrorText(value);
            cell->error_value = true;
          }
          filled(row, column);
          break;
        }
        case kString:
          if (formula_row >= 0) {
            SheetCell* cell = target(formula_row, formula_column);
            if (cell != nullptr) {
              SetText(*cell, StringResult(d, at));
              filled(formula_row, formula_column);
            }
            formula_row = -1;
          }
          break;
        case kBoolErr:
          if (SheetCell* cell = d.size() >= 8 ? target(row, column) : nullptr; cell != nullptr) {
            const auto value = static_cast<unsigned char>(d[6]);
            if (d[7] != 0) {
              cell->text = cell_text::ErrorText(value);
              cell->error_value = true;
            } else {
              cell->text = cell_text::BoolText(value != 0);
            }
            filled(row, column);
          }
          break;
        case kLabel:
        case kRString:
          if (SheetCell* cell = target(row, column); cell != nullptr) {
            SetText(*cell, LabelText(d.substr(std::min<std::size_t>(6, d.size()))));
            filled(row, column);
          }
          break;
        default:
          break;
      }
    }
  }

 private:
  static constexpr std::uint16_t kBof = 0x0809, kEof = 0x000A, kFormula = 0x0006,
                                 kString = 0x0207, kBoolErr = 0x0205, kLabel = 0x0204, kRString = 0x00D6,
                                 kContinue = 0x003C, kDateMode = 0x0022, kFormat = 0x041E,
                                 kXf = 0x00E0, kBoundSheet = 0x0085, kCodePage = 0x0042;

  using Record = BiffRecords::Record;

  bool Next(std::size_t& at, Record& r) const { return records_.Next(at, r); }

  bool ReadGlobals(std::size_t& sheet_at) {
    std::size_t at = 0;
    Record r;
    if (!Next(at, r) || r.type != kBof) return false;
    while (Next(at, r) && r.type != kEof) {
      const std::string_view d = r.data;
      switch (r.type) {
        case kDateMode:
          if (U16(d, 0) == 1) system_ = cell_text::DateSystem::k1904;
          break;
        case kCodePage: code_page_ = U16(d, 0); break;
        case kFormat:
          if (d.size() >= 3) formats_[U16(d, 0)] = biff8_ ? WideString(d, 2, true) : NarrowString(d.substr(2), true);
          break;
        case kXf: xf_formats_.push_back(U16(d, 2)); break;
        case kBoundSheet:
          if (sheet_at == 0 && d.size() >= 4) sheet_at = U32(d, 0);
          break;
        default: break;
      }
    }
    return true;
  }

  cell_text::Shape ShapeOfXf(std::size_t xf) const {
    if (xf >= xf_formats_.size()) return cell_text::Shape::kNumber;
    const int id = xf_formats_[xf];
    const auto f = formats_.find(id);
    return f != formats_.end() ? cell_text::ShapeOfFormatCode(f->second) : cell_text::ShapeOfBuiltinFormat(id);
  }

  // A BIFF8 string of a 16-bit length at `at`: flags, then its characters.
  static std::string WideString(std::string_view d, std::size_t at, bool long_count) {
    const std::size_t count = long_count ? U16(d, at) : static_cast<unsigned char>(d[at]);
    at += long_count ? 2 : 1;
    if (at >= d.size()) return {};
    const auto flags = static_cast<unsigned char>(d[at++]);
    if (flags & 0x08) at += 2;  // count of formatting runs
    if (flags & 0x04) at += 4;  // size of the extended part
    std::string out;
    AppendChars(out, d, at, count, (flags & 0x01) != 0);
    return out;
  }

  // An Excel 5 string: a length, then bytes in the code page.
  std::string NarrowString(std::string_view d, bool long_count) const {
    const std::size_t head = long_count ? 2 : 1;
    if (d.size() < head) return {};
    const std::size_t count = long_count ? U16(d, 0) : static_cast<unsigned char>(d[0]);
    return FromCodePage(d.substr(head, count), code_page_);
  }

  std::string LabelText(std::string_view d) const {
    return biff8_ ? WideString(d, 0, true) : NarrowString(d, true);
  }

  // The text result of a formula: its STRING record, and the CONTINUE
  // records that carry on a long text, each starting with its own flags.
  std::string StringResult(std::string_view d, std::size_t& at) const {
    if (!biff8_) return NarrowString(d, true);
    if (d.size() < 3) return {};
    const std::size_t count = U16(d, 0);
    const auto flags = static_cast<unsigned char>(d[2]);
    std::string out;
    std::size_t done = AppendChars(out, d, 3, count, (flags & 0x01) != 0);
    Record more;
    std::size_t next = at;
    while (done < count && Next(next, more) && more.type == kContinue && !more.data.empty()) {
      const bool wide = (static_cast<unsigned char>(more.data[0]) & 0x01) != 0;
      done += AppendChars(out, more.data, 1, count - done, wide);
      at = next;
    }
    return out;
  }

  const BiffRecords& records_;
  bool biff8_;
  cell_text::DateSystem system_ = cell_text::DateSystem::k1900;
  int code_page_ = 0;
  std::map<int, std::string> formats_;
  std::vector<int> xf_formats_;
};

}  // namespace

void ReadXls(const SheetRequest& request, SheetReading& r) {
  const std::optional<CompoundFile> ole = CompoundFile::Open(request.path);
  if (ole && ole->Stream("EncryptedPackage"))
    throw WorkbookError("it is protected by a password: save it without one");  // an .xlsx saved with one
  bool biff8 = true;
  std::optional<CompoundStream> stream = ole ? WorkbookStream(*ole, biff8) : std::nullopt;
  if (stream && stream->size() > kLargestStream)
    throw WorkbookError("it is an .xls of more than " + std::to_string(kLargestStream >> 20) +
                        " MB, more than the .xls reader holds (save it as .xlsx or .ods, which are read only as "
                        "far as the push needs)");
  std::optional<BiffRecords> records;
  if (stream) records.emplace(std::move(*stream));
  // Told before FreeXL reads the records after FILEPASS as if they were not
  // encrypted.
  if (records && records->Encrypted()) throw WorkbookError("it is protected by a password: save it without one");
  if (records && records->DeclaredCells(biff8) > kMostCells)
    throw WorkbookError("its sheets are declared to hold more than " + std::to_string(kMostCells / 1000000) +
                        " million cells, more than the .xls reader holds (save it as .xlsx or .ods)");
  FreeXl xl;
  const int opened = freexl_open(platform::Utf8Name(request.path).c_str(), &xl.handle());
  if (opened == FREEXL_FILE_NOT_FOUND) throw WorkbookError(Meaning(opened));
  if (opened == FREEXL_BIFF_WORKBOOK_NOT_FOUND || opened == FREEXL_BIFF_INVALID_BOF)
    throw WorkbookError("it is an Office compound file that holds no workbook");
  FreeXl::check(opened);
  unsigned int info = 0;
  FreeXl::check(freexl_get_info(xl.handle(), FREEXL_BIFF_PASSWORD, &info));
  if (info == FREEXL_BIFF_OBFUSCATED) throw WorkbookError("it is protected by a password: save it without one");
  FreeXl::check(freexl_get_info(xl.handle(), FREEXL_BIFF_SHEET_COUNT, &info));
  if (info == 0) throw WorkbookError("it has no sheet");
  FreeXl::check(freexl_select_active_worksheet(xl.handle(), 0));
  unsigned short sheet_columns = 0;
  FreeXl::check(freexl_worksheet_dimensions(xl.handle(), &r.sheet_rows, &sheet_columns));
  r.sheet_columns = sheet_columns;
  const SheetExtent& e = request.extent;
  const int last_row = std::max(e.rows, e.looked_at_to);
  const int last_column = std::max(e.columns, e.looked_at_columns);
  for (int row = 0; row < last_row && static_cast<unsigned>(row) < r.sheet_rows; ++row) {
    for (int column = 0; column < last_column && static_cast<unsigned>(column) < r.sheet_columns; ++column) {
      if (!request.Holds(row, column) && !request.LooksAt(row, column)) continue;
      SheetCell cell;
      FreeXL_CellValue v{};
      const int got = freexl_get_cell_value(xl.handle(), static_cast<unsigned>(row),
                                            static_cast<unsigned short>(column), &v);
      if (got == FREEXL_OK) {
        SetText(cell, CellValueText(v));
      } else {
        cell.error = "the cell in row " + std::to_string(row + 1) + ", column " +
                     std::to_string(column + 1) + " cannot be read: " + Meaning(got);
      }
      request.Put(r, row, column, std::move(cell));
    }
  }
  if (records) BiffOverlay(*records, biff8).Apply(request, r);
}

}  // namespace tally
