#pragma once

#include <orcus/sax_parser.hpp>

#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet_push/workbook.h"

// The parts of a ZIP workbook (.xlsx, .ods) and their XML, read with
// liborcus' ZIP archive and XML parser.
namespace tally::zip_xml {

// The part of the archive by that name, or nothing when it has none. Throws
// WorkbookError for an archive that cannot be read.
std::optional<std::string> Part(std::string_view archive, std::string_view name);

// An element's attributes, for the handlers below.
class Attributes {
 public:
  void Add(const orcus::sax::parser_attribute& a) {
    list_.push_back({std::string(a.ns), std::string(a.name), std::string(a.value)});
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

// The calls of orcus' parser that a handler of elements and text need not
// hear of; a handler adds start(), end() and text() of its own and reads
// attributes() in start().
class Handler {
 public:
  void doctype(const orcus::sax::doctype_declaration&) {}
  void start_declaration(std::string_view) {}
  void end_declaration(std::string_view) {}
  void attribute(const orcus::sax::parser_attribute& a) { attributes_.Add(a); }

 protected:
  Attributes attributes_;
};

template <typename H>
struct Adapter {
  H& h;
  void doctype(const orcus::sax::doctype_declaration& d) { h.doctype(d); }
  void start_declaration(std::string_view d) { h.start_declaration(d); }
  void end_declaration(std::string_view d) { h.end_declaration(d); }
  void attribute(const orcus::sax::parser_attribute& a) { h.attribute(a); }
  void start_element(const orcus::sax::parser_element& e) { h.start(e.ns, e.name); }
  void end_element(const orcus::sax::parser_element& e) { h.end(e.ns, e.name); }
  void characters(std::string_view text, bool) { h.text(text); }
};

// Parses the XML with the handler; throws WorkbookError for XML that is
// not well formed, naming the part.
template <typename H>
void Parse(std::string_view xml, std::string_view part, H& handler) {
  Adapter<H> adapter{handler};
  try {
    orcus::sax_parser<Adapter<H>> parser(xml.data(), xml.size(), adapter);
    parser.parse();
  } catch (const WorkbookError&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw WorkbookError("there is not enough memory to read it");
  } catch (const std::exception& e) {
    throw WorkbookError("it is damaged: its " + std::string(part) + " is not well-formed XML (" + e.what() + ")");
  }
}

}  // namespace tally::zip_xml
