#include "spreadsheet_push/zip_xml.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cstring>
#include <exception>
#include <new>
#include <unordered_set>

#include "spreadsheet_push/workbook.h"

namespace tally::zip_xml {

std::optional<std::string> Archive::Beginning(std::string_view name, std::size_t most) {
  std::string out;
  const bool found = Read(name, [&](std::string_view piece) {
    out.append(piece.substr(0, most - out.size()));
    return out.size() < most;
  });
  if (!found) return std::nullopt;
  return out;
}

namespace {

// The longest run of a part's XML from a '<' without a '>' after it: a
// start tag and its attributes, a comment. The parser holds such a run
// whole until its end comes, so one longer is refused rather than held.
// (Text between elements it parses as it comes, whatever its length.)
constexpr std::size_t kLongestTag = 1u << 20;

// More names of elements and attributes than any workbook's part uses. The
// parser keeps every name it meets, so a part of more is stopped there.
constexpr std::size_t kMostNames = 10000;

}  // namespace

namespace {

// The parse of one part: the events, and what stopped it.
struct ParseState {
  explicit ParseState(Events& e) : events(e) {}
  Events& events;
  xmlParserCtxtPtr context = nullptr;
  std::exception_ptr thrown;  // by a handler
  bool doctype = false;
  bool too_many_names = false;
  bool done = false;
  Attributes attributes;
  std::unordered_set<const xmlChar*> names;  // as the parser keeps them, each once

  // Counts a name the parser met; false once they are too many.
  bool Name(const xmlChar* name) {
    if (name == nullptr || names.size() < kMostNames || names.contains(name)) {
      if (name != nullptr && names.size() < kMostNames) names.insert(name);
      return true;
    }
    too_many_names = true;
    Stop();
    return false;
  }

  void Stop() {
    if (context != nullptr) xmlStopParser(context);
  }
  // Runs a handler's call, keeping what it throws from libxml2's frames.
  template <typename F>
  void Call(F&& f) {
    if (thrown || done) return;
    try {
      f();
      done = events.Done();
    } catch (...) {
      thrown = std::current_exception();
    }
    if (thrown || done) Stop();
  }
};

std::string_view View(const xmlChar* s) {
  return s == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(s));
}

void OnStart(void* user, const xmlChar* name, const xmlChar* prefix, const xmlChar*, int, const xmlChar**,
             int attribute_count, int, const xmlChar** attributes) {
  auto& s = *static_cast<ParseState*>(user);
  if (!s.Name(name) || !s.Name(prefix)) return;
  for (int i = 0; i < attribute_count; ++i)
    if (!s.Name(attributes[5 * i]) || !s.Name(attributes[5 * i + 1])) return;
  s.Call([&] {
    s.attributes.Clear();
    for (int i = 0; i < attribute_count; ++i) {
      const xmlChar* const* a = attributes + 5 * i;  // name, prefix, URI, value, value's end
      s.attributes.Add(View(a[1]), View(a[0]),
                       std::string_view(reinterpret_cast<const char*>(a[3]), static_cast<std::size_t>(a[4] - a[3])));
    }
    s.events.Start(View(prefix), View(name), s.attributes);
  });
}

void OnEnd(void* user, const xmlChar* name, const xmlChar* prefix, const xmlChar*) {
  auto& s = *static_cast<ParseState*>(user);
  s.Call([&] { s.events.End(View(prefix), View(name)); });
}

void OnText(void* user, const xmlChar* text, int length) {
  auto& s = *static_cast<ParseState*>(user);
  s.Call([&] { s.events.Text(std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length))); });
}

void OnDoctype(void* user, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto& s = *static_cast<ParseState*>(user);
  s.doctype = true;
  s.Stop();
}

void Quiet(void*, xmlErrorPtr) {}  // the error is read from the context

struct ContextFree {
  void operator()(xmlParserCtxtPtr c) const { xmlFreeParserCtxt(c); }
};

std::string ErrorText(xmlParserCtxtPtr context) {
  const xmlError* e = xmlCtxtGetLastError(context);
  std::string what = e != nullptr && e->message != nullptr ? e->message : "";
  while (!what.empty() && (what.back() == '\n' || what.back() == ' ')) what.pop_back();
  if (e != nullptr && e->line > 0) what += (what.empty() ? "" : ", ") + std::string("line ") + std::to_string(e->line);
  return what;
}

}  // namespace

bool Parse(Archive& archive, std::string_view name, Events& events) {
  xmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = OnStart;
  sax.endElementNs = OnEnd;
  sax.characters = OnText;
  sax.cdataBlock = OnText;
  sax.internalSubset = OnDoctype;
  sax.serror = Quiet;
  ParseState state(events);
  const std::string part(name);
  const std::unique_ptr<xmlParserCtxt, ContextFree> context(
      xmlCreatePushParserCtxt(&sax, &state, nullptr, 0, part.c_str()));
  if (!context) throw WorkbookError("there is not enough memory to read it");
  state.context = context.get();
  xmlCtxtUseOptions(context.get(), XML_PARSE_NONET);
  const auto damaged = [&part](const std::string& why) {
    return WorkbookError("it is damaged: its " + part + " is not well-formed XML (" + why + ")");
  };
  bool failed = false;
  bool in_tag = false;          // after a '<' with no '>' yet
  std::size_t tag_length = 0;   // of that run
  const auto feed = [&](std::string_view piece, bool last) {
    if (xmlParseChunk(context.get(), piece.data(), static_cast<int>(piece.size()), last ? 1 : 0) != 0 ||
        state.doctype || state.too_many_names || state.thrown || state.done)
      failed = true;
    return !failed;
  };
  const bool found = archive.Read(name, [&](std::string_view piece) {
    const auto lt = piece.rfind('<'), gt = piece.rfind('>');
    if (lt != std::string_view::npos && (gt == std::string_view::npos || lt > gt)) {
      in_tag = true;
      tag_length = piece.size() - lt;
    } else if (gt != std::string_view::npos) {
      in_tag = false;
    } else if (in_tag) {
      tag_length += piece.size();
    }
    if (in_tag && tag_length > kLongestTag)
      throw WorkbookError("it is damaged: its " + part + " holds an element longer than " +
                          std::to_string(kLongestTag >> 20) + " MB, more than any workbook's");
    return feed(piece, false);
  });
  if (!found) return false;
  if (!failed) feed({}, true);
  if (state.thrown) std::rethrow_exception(state.thrown);
  if (state.done) return true;
  if (state.doctype)
    throw WorkbookError("it is damaged: its " + part + " holds a document type declaration, which no workbook's does");
  if (state.too_many_names)
    throw WorkbookError("it is damaged: its " + part + " has elements of more than " + std::to_string(kMostNames) +
                        " names, more than any workbook's");
  if (failed || context->wellFormed == 0) {
    const xmlError* e = xmlCtxtGetLastError(context.get());
    if (e != nullptr && e->code == XML_ERR_NO_MEMORY) throw WorkbookError("there is not enough memory to read it");
    throw damaged(ErrorText(context.get()));
  }
  return true;
}

}  // namespace tally::zip_xml
