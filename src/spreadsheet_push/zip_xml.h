#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The parts of a ZIP workbook (.xlsx, .ods) and their XML: the archive read
// from its file (with libgsf, or minizip on Windows), each part inflated as it is read, and its XML
// parsed as it comes with libxml2's push parser. Nothing holds a whole
// part, so a part's size bounds no memory; what a workbook may inflate to
// at all is bounded by kLargestInflated.
namespace tally::zip_xml {

// More than the parts of any workbook of items inflate to; an archive whose
// parts read inflate to more is refused.
inline constexpr std::uint64_t kLargestInflated = std::uint64_t{200} << 20;

// The pieces a part is read in.
inline constexpr std::size_t kPiece = 64 * 1024;

// Why an archive whose parts read inflate to more than kLargestInflated is
// refused.
inline std::string TooLarge() {
  return "the workbook inflates to more than " + std::to_string(kLargestInflated >> 20) +
         " MB; it is not a workbook this program reads";
}

// A ZIP archive, opened from its file: with libgsf on POSIX
// (zip_archive_gsf.cpp), with minizip on Windows (zip_archive_minizip.cpp).
class Archive {
 public:
  // Throws WorkbookError for a file that is no ZIP archive that can be read.
  explicit Archive(const std::filesystem::path& path);
  ~Archive();
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  // Gives the part by that name to take, inflated piece by piece, until
  // take returns false or the part ends; false when the archive has no such
  // part. Throws WorkbookError when it cannot be inflated, or when the
  // parts read so far inflate to more than kLargestInflated.
  bool Read(std::string_view name, const std::function<bool(std::string_view)>& take);
  // The first `most` bytes of a part (of a small one: mimetype), or nothing
  // when the archive has no such part.
  std::optional<std::string> Beginning(std::string_view name, std::size_t most);

 private:
  struct Zip;
  std::unique_ptr<Zip> zip_;
  std::uint64_t inflated_ = 0;
};

// An element's attributes, for the handlers below.
class Attributes {
 public:
  void Add(std::string_view ns, std::string_view name, std::string_view value) {
    list_.push_back({std::string(ns), std::string(name), std::string(value)});
  }
  std::optional<std::string_view> Find(std::string_view ns, std::string_view name) const {
    for (const auto& a : list_)
      if (a.ns == ns && a.name == name) return a.value;
    return std::nullopt;
  }
  std::string_view Get(std::string_view ns, std::string_view name) const { return Find(ns, name).value_or(""); }
  void Clear() { list_.clear(); }

 private:
  struct Attribute {
    std::string ns, name, value;
  };
  std::vector<Attribute> list_;
};

// What a handler of a part hears: each element's start, with its prefix
// ("table" of table:table-cell; empty for none), its name and attributes,
// its end, and the text between, in pieces. Done() tells the parser that
// the handler needs no more of the part.
class Events {
 public:
  virtual ~Events() = default;
  virtual void Start(std::string_view ns, std::string_view name, Attributes& attributes) = 0;
  virtual void End(std::string_view ns, std::string_view name) = 0;
  virtual void Text(std::string_view text) = 0;
  virtual bool Done() const = 0;
};

// Parses the part by that name with the events; false when the archive has
// no such part. Throws WorkbookError for XML that is not well formed (or
// holds a document type declaration, which no workbook's part does),
// naming the part, and for whatever the archive's Read throws. An
// exception that a handler throws passes through.
bool Parse(Archive& archive, std::string_view name, Events& events);

// The base of a handler: it adds start(), end() and text() of its own and
// reads attributes_ in start(); done() when it needs no more.
class Handler {
 public:
  bool done() const { return false; }
  void set_attributes(Attributes& a) { std::swap(attributes_, a); }

 protected:
  Attributes attributes_;
};

template <typename H>
bool Parse(Archive& archive, std::string_view name, H& handler) {
  struct Adapter final : Events {
    explicit Adapter(H& handler_) : h(handler_) {}
    void Start(std::string_view ns, std::string_view n, Attributes& a) override {
      h.set_attributes(a);
      h.start(ns, n);
    }
    void End(std::string_view ns, std::string_view n) override { h.end(ns, n); }
    void Text(std::string_view t) override { h.text(t); }
    bool Done() const override { return h.done(); }
    H& h;
  } adapter(handler);
  return Parse(archive, name, static_cast<Events&>(adapter));
}

}  // namespace tally::zip_xml
