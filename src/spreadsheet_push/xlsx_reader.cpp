// The .xlsx reader, on the ZIP archive and XML parser of zip_xml: the first
// sheet that xl/workbook.xml lists, the shared texts it uses, and of the styles the
// number format of each cell format, which tells a date from a number. A
// formula cell carries the result the writer stored (<v>, typed by the
// cell's t attribute); nothing is calculated here.
#include <charconv>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <string>
#include <vector>

#include "spreadsheet_push/cell_text.h"
#include "spreadsheet_push/sheet_reading.h"
#include "spreadsheet_push/workbook.h"
#include "spreadsheet_push/zip_xml.h"

namespace tally {
namespace {

using cell_text::Shape;

long Whole(std::string_view text, long otherwise) {
  long v = 0;
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return ec == std::errc() ? v : otherwise;
}

// Texts of the format escape characters as _xHHHH_ ("_x000D_" a carriage
// return).
std::string Unescaped(std::string text) {
  if (text.find("_x") == std::string::npos) return text;
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned code = 0;
    if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_' &&
        std::from_chars(text.data() + i + 2, text.data() + i + 6, code, 16).ptr == text.data() + i + 6) {
      cell_text::AppendUtf8(out, code);
      i += 6;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A folder's part named relative to it ("worksheets/sheet1.xml" of "xl/"),
// or from the archive's root ("/xl/worksheets/sheet1.xml").
std::string Resolve(std::string_view folder, std::string_view target) {
  if (target.starts_with('/')) return std::string(target.substr(1));
  std::string path(folder);
  while (target.starts_with("../")) {
    target.remove_prefix(3);
    const auto slash = path.find_last_of('/', path.size() >= 2 ? path.size() - 2 : 0);
    path = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  }
  return path + std::string(target);
}

// More of a list of the workbook's (relationships, number formats, cell
// formats) than any workbook has, Excel's own limits far within; what
// comes after them is read past, not held.
constexpr std::size_t kLongestList = 65536;

// _rels/.rels and xl/_rels/workbook.xml.rels: relationship ids and types to
// their parts.
struct Relationships final : zip_xml::Handler {
  struct Relationship {
    std::string id, type, target;
  };
  std::vector<Relationship> list;
  void start(std::string_view, std::string_view name) {
    if (name == "Relationship" && list.size() < kLongestList)
      list.push_back({std::string(attributes_.Get("", "Id")), std::string(attributes_.Get("", "Type")),
                      std::string(attributes_.Get("", "Target"))});
    attributes_.Clear();
  }
  void end(std::string_view, std::string_view) {}
  void text(std::string_view) {}
  const Relationship* OfType(std::string_view ending) const {
    for (const auto& r : list)
      if (r.type.ends_with(ending)) return &r;
    return nullptr;
  }
  const Relationship* WithId(std::string_view id) const {
    for (const auto& r : list)
      if (r.id == id) return &r;
    return nullptr;
  }
};

// xl/workbook.xml: the first sheet and the date system.
struct WorkbookPart final : zip_xml::Handler {
  std::string first_sheet_id;
  int sheets = 0;
  bool date1904 = false;
  void start(std::string_view, std::string_view name) {
    if (name == "workbookPr") {
      const auto v = attributes_.Get("", "date1904");
      date1904 = v == "1" || v == "true";
    } else if (name == "sheet" && sheets++ == 0) {
      first_sheet_id = attributes_.Get("r", "id");
    }
    attributes_.Clear();
  }
  void end(std::string_view, std::string_view) {}
  void text(std::string_view) {}
};

// The texts of <t> elements of one <si> or <is>, runs and all, but not the
// phonetic readings (<rPh>) written beside them.
struct TextPieces {
  cell_text::BoundedText text;
  bool in_t = false;
  int in_phonetic = 0;
  void Start(std::string_view name) {
    if (name == "rPh") ++in_phonetic;
    else if (name == "t" && in_phonetic == 0) in_t = true;
  }
  void End(std::string_view name) {
    if (name == "rPh") --in_phonetic;
    else if (name == "t") in_t = false;
  }
  void Text(std::string_view piece) {
    if (in_t) text.Append(piece);
  }
};

// xl/sharedStrings.xml: the texts of the cells read, and of those looked
// at whether they hold data; the others are read past.
struct SharedStrings final : zip_xml::Handler {
  std::unordered_map<long, SheetCell> wanted;  // by index: filled in
  std::unordered_set<long> looked_at;
  std::unordered_set<long> filled;  // those looked at that hold data
  long index = -1;
  TextPieces piece;
  bool in_si = false;
  void start(std::string_view, std::string_view name) {
    attributes_.Clear();
    if (name == "si") {
      in_si = true;
      ++index;
      piece = TextPieces{};
    } else if (in_si) {
      piece.Start(name);
    }
  }
  void end(std::string_view, std::string_view name) {
    if (name == "si") {
      in_si = false;
      const auto w = wanted.find(index);
      const bool looked = looked_at.contains(index);
      if (w == wanted.end() && !looked) return;
      SheetCell cell;
      cell.too_long = piece.text.too_long();
      cell.text = Unescaped(piece.text.Take());
      if (looked && HoldsData(cell)) filled.insert(index);
      if (w != wanted.end()) w->second = std::move(cell);
    } else if (in_si) {
      piece.End(name);
    }
  }
  void text(std::string_view t) {
    if (in_si && (wanted.contains(index) || looked_at.contains(index))) piece.Text(t);
  }
};

// xl/styles.xml: the number format of each cell format, and the codes of
// the formats that are not built in.
struct Styles final : zip_xml::Handler {
  std::map<long, std::string> codes;
  std::vector<long> xf_formats;
  bool in_cell_xfs = false;
  void start(std::string_view, std::string_view name) {
    if (name == "numFmt" && codes.size() < kLongestList) {
      codes[Whole(attributes_.Get("", "numFmtId"), -1)] = attributes_.Get("", "formatCode");
    } else if (name == "cellXfs") {
      in_cell_xfs = true;
    } else if (name == "xf" && in_cell_xfs && xf_formats.size() < kLongestList) {
      xf_formats.push_back(Whole(attributes_.Get("", "numFmtId"), 0));
    }
    attributes_.Clear();
  }
  void end(std::string_view, std::string_view name) {
    if (name == "cellXfs") in_cell_xfs = false;
  }
  void text(std::string_view) {}
  Shape ShapeOfXf(long xf) const {
    if (xf < 0 || static_cast<std::size_t>(xf) >= xf_formats.size()) return Shape::kNumber;
    const long id = xf_formats[static_cast<std::size_t>(xf)];
    if (const auto c = codes.find(id); c != codes.end()) return cell_text::ShapeOfFormatCode(c->second);
    return cell_text::ShapeOfBuiltinFormat(static_cast<int>(id));
  }
};

// "B7" as row 6, column 1 (both from 0); false for a reference that is
// none.
bool CellReference(std::string_view ref, long& row, long& column) {
  long c = 0, r = 0;
  std::size_t i = 0;
  for (; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && c <= 16384; ++i) c = c * 26 + (ref[i] - 'A' + 1);
  if (i == 0 || i == ref.size()) return false;
  for (; i < ref.size(); ++i) {
    if (ref[i] < '0' || ref[i] > '9' || r > 1 << 24) return false;
    r = r * 10 + (ref[i] - '0');
  }
  if (r < 1) return false;
  row = r - 1;
  column = c - 1;
  return true;
}

// The sheet's cells. A cell of a shared text is put once the shared texts
// are read (PutSharedTexts): the sheet is read first, so that only the
// texts of its cells read and looked at are kept.
class SheetPart final : public zip_xml::Handler {
 public:
  SheetPart(const SheetRequest& request, SheetReading& reading, const Styles& styles, cell_text::DateSystem system)
      : request_(request), reading_(reading), styles_(styles), system_(system) {}

  void start(std::string_view, std::string_view name) {
    if (name == "row") {
      row_ = Whole(attributes_.Get("", "r"), row_ + 2) - 1;
      column_ = -1;
    } else if (name == "c") {
      in_cell_ = true;
      long r = row_, c = column_ + 1;
      if (const auto ref = attributes_.Find("", "r"); ref && CellReference(*ref, r, c)) row_ = r;
      column_ = c;
      type_ = attributes_.Get("", "t");
      xf_ = Whole(attributes_.Get("", "s"), 0);
      value_.Clear();
      inline_ = TextPieces{};
      has_value_ = false;
      has_formula_ = false;
      in_inline_ = false;
    } else if (in_cell_ && name == "v") {
      in_v_ = true;
      has_value_ = true;
    } else if (in_cell_ && name == "f") {
      has_formula_ = true;
    } else if (in_cell_ && name == "is") {
      in_inline_ = true;
      has_value_ = true;
    } else if (in_inline_) {
      inline_.Start(name);
    }
    attributes_.Clear();
  }

  void end(std::string_view, std::string_view name) {
    if (name == "v") {
      in_v_ = false;
    } else if (name == "is") {
      in_inline_ = false;
    } else if (in_inline_) {
      inline_.End(name);
    } else if (name == "c") {
      in_cell_ = false;
      EndCell();
    }
  }

  void text(std::string_view t) {
    if (in_v_) value_.Append(t);
    else if (in_inline_) inline_.Text(t);
  }

  // The shared texts the cells read and looked at name, for the reading of
  // xl/sharedStrings.xml.
  void AskFor(SharedStrings& strings) const {
    for (const auto& [at, index] : shared_) strings.wanted.emplace(index, SheetCell{});
    for (const auto& [cell, index] : shared_looked_at_) strings.looked_at.insert(index);
  }

  void PutSharedTexts(const SharedStrings& strings) {
    for (const auto& [at, index] : shared_)
      if (const auto s = strings.wanted.find(index); s != strings.wanted.end()) reading_.cells[at] = s->second;
    for (const auto& [cell, index] : shared_looked_at_)
      if (strings.filled.contains(index)) request_.MarkRow(reading_, cell.first);
  }

 private:
  void EndCell() {
    if (!has_value_ || row_ < 0 || column_ < 0) return;
    SheetCell cell;
    cell.too_long = value_.too_long();
    if (type_ == "s") {
      const long index = Whole(value_.text(), -1);
      if (index < 0) return;
      if (request_.Holds(row_, column_))
        shared_[static_cast<std::size_t>(row_ * request_.extent.columns + column_)] = index;
      else if (request_.LooksAt(row_, column_))
        shared_looked_at_[{row_, column_}] = index;
      Count();
      return;
    }
    if (type_ == "inlineStr") {
      cell.too_long = inline_.text.too_long();
      cell.text = Unescaped(inline_.text.Take());
    } else if (type_ == "str") {
      cell.text = Unescaped(value_.Take());
    } else if (type_ == "b") {
      cell.text = cell_text::BoolText(value_.text() == "1" || value_.text() == "true");
    } else if (type_ == "e") {
      cell.text = value_.Take();
      cell.error_value = true;
    } else if (type_ == "d") {
      const Shape shape = styles_.ShapeOfXf(xf_);
      cell.text = cell_text::IsoDateText(value_.text(), shape);
    } else {
      const std::string& v = value_.text();
      if (v.empty()) return;
      double number = 0;
      std::from_chars(v.data(), v.data() + v.size(), number);
      cell.text = cell_text::NumberText(number, styles_.ShapeOfXf(xf_), system_);
      cell.zero_formula = has_formula_ && number == 0;
    }
    if (cell.text.empty() && !cell.error_value) return;
    Count();
    request_.Put(reading_, row_, column_, std::move(cell));
  }

  void Count() {
    reading_.sheet_rows = std::max(reading_.sheet_rows, static_cast<unsigned>(row_ + 1));
    reading_.sheet_columns = std::max(reading_.sheet_columns, static_cast<unsigned>(column_ + 1));
  }

  const SheetRequest& request_;
  SheetReading& reading_;
  const Styles& styles_;
  cell_text::DateSystem system_;
  long row_ = -1, column_ = -1, xf_ = 0;
  std::string type_;
  cell_text::BoundedText value_;
  TextPieces inline_;
  bool in_cell_ = false, in_v_ = false, in_inline_ = false, has_value_ = false, has_formula_ = false;
  // The index of the shared text of each cell read (by its place among
  // them), and of each cell looked at (by row and column): one for each
  // cell, however often the sheet repeats it.
  std::map<std::size_t, long> shared_;
  std::map<std::pair<long, long>, long> shared_looked_at_;
};

}  // namespace

void ReadXlsx(const SheetRequest& request, SheetReading& reading) {
  zip_xml::Archive zip(request.path);
  Relationships package;
  zip_xml::Parse(zip, "_rels/.rels", package);
  const auto* document = package.OfType("/officeDocument");
  const std::string workbook_name = document != nullptr ? Resolve("", document->target) : "xl/workbook.xml";
  const std::string folder = workbook_name.substr(0, workbook_name.find_last_of('/') + 1);

  WorkbookPart workbook;
  if (!zip_xml::Parse(zip, workbook_name, workbook)) throw WorkbookError("it is damaged: it has no " + workbook_name);
  if (workbook.sheets == 0) throw WorkbookError("it has no sheet");

  Relationships parts;
  const std::string rels_name =
      folder + "_rels/" + workbook_name.substr(workbook_name.find_last_of('/') + 1) + ".rels";
  zip_xml::Parse(zip, rels_name, parts);
  const auto* sheet = parts.WithId(workbook.first_sheet_id);
  const std::string sheet_name = sheet != nullptr ? Resolve(folder, sheet->target) : folder + "worksheets/sheet1.xml";

  Styles styles;
  const auto* styles_part = parts.OfType("/styles");
  zip_xml::Parse(zip, styles_part != nullptr ? Resolve(folder, styles_part->target) : folder + "styles.xml", styles);

  SheetPart cells(request, reading, styles,
                  workbook.date1904 ? cell_text::DateSystem::k1904 : cell_text::DateSystem::k1900);
  if (!zip_xml::Parse(zip, sheet_name, cells))
    throw WorkbookError("it is damaged: its first sheet " + sheet_name + " is missing");

  SharedStrings strings;
  cells.AskFor(strings);
  const auto* strings_part = parts.OfType("/sharedStrings");
  zip_xml::Parse(zip, strings_part != nullptr ? Resolve(folder, strings_part->target) : folder + "sharedStrings.xml",
                 strings);
  cells.PutSharedTexts(strings);
}

}  // namespace tally
