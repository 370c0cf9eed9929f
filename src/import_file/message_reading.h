#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "import_file/import_file.h"

namespace tally::import_file {

// An attribute of an element: its name in capitals, its value as XML gives
// it (references replaced, blanks in it made spaces).
struct XmlAttribute {
  std::string name, value;
};

// What one TALLYMESSAGE holds, built from its elements and texts as they
// come in the order of the text: the masters and vouchers, with what the
// check and the sending read of them. It is told of an element's start
// (its name in capitals), of each text or CDATA section in it (texts of
// blanks only are not told, as XML readers leave them out), and of its end.
class MessageReader {
 public:
  // A new message, the index-th of its file.
  void Begin(std::size_t index);
  void Start(std::string_view name, const XmlAttribute* attributes, std::size_t count, int line);
  void Text(std::string_view text);
  void End();

  // After the message's end: its masters and vouchers, in the order of the
  // text.
  void HandOn(ImportSink& sink);

 private:
  enum class Part { kNone, kVoucher, kMaster, kEntry, kAllocation, kLanguage, kNameList };
  enum class Search { kNo, kPending, kYes };
  // An element open at the point reached.
  struct Open {
    std::string name;
    int line = 0;
    std::string text;  // its first text
    bool has_text = false;
    bool has_child = false;       // an element or a text in it seen
    Search search = Search::kNo;  // whether the names in its children are looked for
    bool name_ref = false;        // a ledger or stock item named in a voucher
    bool gstin = false;           // a GSTIN of a master
    Part part = Part::kNone;
  };
  // A reference whose role is known at the voucher's end.
  struct Pending {
    bool party_element = false;      // a PARTYLEDGERNAME
    bool in_allocation = false;      // held by an ACCOUNTINGALLOCATIONS.LIST
    bool in_ledger_entries = false;  // held by a LEDGERENTRIES.LIST
  };
  // The first text of each element of one name, where the reading takes
  // the first; none while there is none.
  struct First {
    std::string text;
    bool seen = false;
    void Take(const Open& e) {
      if (seen) return;
      seen = true;
      text = e.has_text ? e.text : std::string();
    }
    std::string text_or_empty() const { return seen ? text : std::string(); }
  };

  static std::string AttributeOf(const XmlAttribute* a, std::size_t n, std::string_view name);
  void StartVoucher(const XmlAttribute* a, std::size_t n, int line);
  void StartMaster(std::string_view element, const XmlAttribute* a, std::size_t n, int line);
  void EndInVoucher(const Open& e, const Open& holder, std::size_t depth);
  void EndInMaster(const Open& e, const Open& holder, std::size_t depth);
  void EndVoucher();
  void EndMaster();

  std::size_t index_ = 0;
  std::vector<Open> open_;  // kept, with their strings, for the next elements
  std::size_t depth_ = 0;   // how many of open_ are open
  enum class In { kNothing, kVoucher, kMaster } in_ = In::kNothing;

  // The voucher being read.
  Voucher voucher_;
  std::string action_, objview_;
  First type_, number_, date_, invoice_, party_ledger_, party_name_, narration_;
  std::vector<Pending> pending_;  // one for each of voucher_.references
  Entry entry_;
  First entry_name_, entry_amount_, billed_, actual_, rate_;
  Entry allocation_;
  First allocation_name_, allocation_amount_;

  // The master being read.
  Master master_;
  std::string action_attr_;
  First name_child_, language_name_;
  bool language_seen_ = false, name_list_seen_ = false;
  std::vector<std::pair<std::string, int>> links_[3];  // PARENT, BASEUNITS, ADDITIONALUNITS

  // What the message holds, in its order.
  std::vector<Master> masters_;
  std::vector<Voucher> vouchers_;
  std::vector<bool> is_master_;
};

// Reads a message's text straight through into the reader, the XML of the
// forms import files have, in one pass and without a document. Read gives
// the text's line breaks; false, the reader left part-way, when the text
// holds anything else: what is not XML, a reference XML does not define, a
// processing instruction or a declaration, a blank where the forms have
// none. The reading of a whole document then says what it is. What it
// keeps between messages is its buffers.
class MessageText {
 public:
  bool Read(std::string_view text, int first_line, MessageReader& reader, int& breaks);

 private:
  bool TextUpToTag();
  bool CommentOrCdata();
  bool NameAt(const char*& q, std::string& out) const;
  bool EndTag();
  bool StartTag();

  const char* p_ = nullptr;
  const char* end_ = nullptr;
  int line_ = 0;
  MessageReader* reader_ = nullptr;
  bool started_ = false;
  std::vector<std::string_view> open_;  // the names of the elements open, as the text has them
  std::string name_, value_;
  std::vector<XmlAttribute> attributes_;
};

}  // namespace tally::import_file
