#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "import_file/names.h"
#include "dates/date_span.h"

namespace tally::import_file {

// A file that is not a Tally import file, or cannot be read: why.
class NotAnImportFile : public std::runtime_error {
 public:
  NotAnImportFile(const std::filesystem::path& file, const std::string& reason);
};

// A name as the file holds it, without Tally's reserved-name marker.
struct Name {
  std::string text;
  bool reserved = false;  // written with the marker: one of Tally's own names
};

// A name that a master or a voucher refers to, with what it must be.
struct Reference {
  MasterKind kind;    // what it must name: a group, a ledger, a unit...
  Name name;
  std::string role;   // "parent", "base unit", "party", "bill sundry", "allocation"...
  int line = 0;
};

struct Master {
  std::string element;  // "LEDGER"
  MasterKind kind = MasterKind::kOther;
  Name name;            // the NAME attribute, else the first NAME element
  bool creates = true;  // false for Action="Alter" or "Delete": the master exists already
  int line = 0;
  std::size_t message = 0;  // index of its TALLYMESSAGE in the file
  std::vector<Reference> references;
  std::vector<std::string> gstins;  // PARTYGSTIN and GSTIN texts
};

struct Entry {
  bool inventory = false;             // an inventory entry, else a ledger entry
  std::optional<std::string> name;    // LEDGERNAME or STOCKITEMNAME; none when the line is absent
  std::optional<std::string> amount;  // AMOUNT text; none when absent
  int line = 0;
  // Of an inventory entry: its BILLEDQTY (else ACTUALQTY) and RATE texts,
  // and the ledgers of its ACCOUNTINGALLOCATIONS.LIST, each with its amount.
  std::string quantity, rate;
  std::vector<Entry> allocations;
};

struct Voucher {
  std::string type;    // VCHTYPE, else VOUCHERTYPENAME
  std::string number;  // VOUCHERNUMBER
  std::string date;    // DATE, yyyymmdd
  bool invoice = false;
  bool creates = true;  // false for Action="Alter", "Delete" or "Cancel"
  bool alters = false;  // Action="Alter": the company has it, and the file holds it whole
  // A voucher named by attributes (a delete's DATE, TAGNAME and TAGVALUE):
  // TAGNAME and TAGVALUE, "Voucher Number" and "INV/7".
  std::string tag_name, tag_value;
  int line = 0;
  std::size_t message = 0;  // index of its TALLYMESSAGE in the file
  std::string party;   // PARTYLEDGERNAME, else PARTYNAME
  std::string narration;  // NARRATION
  std::vector<std::string> gstins;
  std::vector<Entry> entries;        // the voucher's own entries, whose amounts balance
  std::vector<Reference> references; // every ledger and stock item the voucher names
  std::vector<int> empty_name_lines; // name elements present but empty
};

// What the envelope of an import file says of the import.
struct ImportEnvelope {
  // BODY/IMPORTDATA/REQUESTDATA, the "Import Data" request; else version 1's
  // BODY/DATA, the "Import" request of TYPE Data.
  bool import_data = true;
  // What Tally is to import: REQUESTDESC/REPORTNAME, or the HEADER's ID of
  // version 1 ("All Masters", "Vouchers"); empty when the file has none.
  std::string report;
  int report_line = 0;  // the REQUESTDESC's or HEADER's line, else the envelope's
  // Why the envelope has no place where Tally reads the company a request
  // is for (its SVCURRENTCOMPANY); empty when it has one.
  std::string no_company_place;

  // "its REQUESTDESC has no REPORTNAME, which tells Tally what the file
  // imports (...)": what is missing, in words; empty when nothing is.
  std::string MissingReport() const;
};

// The bytes of one TALLYMESSAGE element in the file's text.
struct MessageSpan {
  std::size_t begin = 0, end = 0;
};

struct ImportFile {
  std::filesystem::path path;
  std::string text;  // as UTF-8; a UTF-16 file is converted
  std::vector<MessageSpan> messages;
  std::vector<Master> masters;
  std::vector<Voucher> vouchers;
  ImportEnvelope envelope;

  // "Master.xml line 35"
  std::string Place(int line) const;
};

// Receives the masters and vouchers of a file as they are read, in the
// order of the file.
class ImportSink {
 public:
  virtual ~ImportSink() = default;
  virtual void OnMaster(Master&& m) = 0;
  virtual void OnVoucher(Voucher&& v) = 0;
  // After the masters and vouchers of each message: its text as the file
  // has it, from "<TALLYMESSAGE" to the end of its closing tag; the text
  // between the message before it (or the file's start) and it; the lines
  // of its first and last character.
  virtual void OnMessage(std::string_view /*text*/, std::string_view /*before*/,
                         int /*first_line*/, int /*last_line*/) {}
  // At the end, once the envelope has been found to be an import file's.
  virtual void OnEnvelope(const ImportEnvelope& /*envelope*/) {}
};

// Reads an import file a block at a time and hands each master and voucher
// to the sink; what it holds does not grow with the size of the file, a
// UTF-16 one's too. Throws
// NotAnImportFile, also after it has handed some on: the envelope is checked
// at the end.
void ScanImportFile(const std::filesystem::path& path, ImportSink& sink);

// The same, fed a block at a time with the bytes of a file as they come (a
// run's output as it is written), in pieces of any size. Finish checks the envelope. Both
// throw NotAnImportFile.
class ImportScanner {
 public:
  ImportScanner(const std::filesystem::path& path, ImportSink& sink);
  ~ImportScanner();
  ImportScanner(const ImportScanner&) = delete;
  ImportScanner& operator=(const ImportScanner&) = delete;

  void Feed(std::string_view bytes);
  void Finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Where the text of an envelope around its messages names the company: the
// bytes of the text before the first message, or after the last, that the
// company's name replaces, and the elements written around it.
struct CompanyPlace {
  bool in_tail = false;  // after the last message, else before the first
  std::size_t at = 0, length = 0;
  std::string open, close;
};

// One message of an import file, with what it holds.
struct FileMessage {
  std::size_t index = 0;  // 0-based, in the file
  std::string text;       // as the file has it, from "<TALLYMESSAGE" to its closing tag's end
  std::string before;     // the text between the message before it and it
  int first_line = 0, last_line = 0;
  std::vector<Master> masters;
  std::vector<Voucher> vouchers;
};

// An import file's messages a batch at a time, for sending them: what it
// holds is a batch or two and the file's envelope, whatever the size of the
// file.
class MessageBatches {
 public:
  // Reads the file through once: checks it as ScanImportFile does, counts
  // its messages and keeps the text before the first and after the last.
  // Throws NotAnImportFile.
  MessageBatches(const std::filesystem::path& path, std::size_t batch_size);
  ~MessageBatches();
  MessageBatches(const MessageBatches&) = delete;
  MessageBatches& operator=(const MessageBatches&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::size_t messages() const { return messages_; }
  std::size_t batch_size() const { return batch_size_; }
  std::size_t batches() const { return (messages_ + batch_size_ - 1) / batch_size_; }
  // The first and last day of the vouchers that a yyyymmdd date; none
  // without such a voucher.
  const std::optional<DateSpan>& voucher_span() const { return voucher_span_; }
  // Whether the file holds masters that it creates.
  bool creates_masters() const { return creates_masters_; }
  const ImportEnvelope& envelope() const { return envelope_; }
  // From now on each Body names the company in the envelope's
  // SVCURRENTCOMPANY (escaped), adding it, its STATICVARIABLES and its
  // REQUESTDESC or DESC where the file has none. Nothing changes when the
  // envelope has no place for it (envelope().no_company_place).
  void NameCompany(std::string_view company);

  // The next batch_size messages (fewer at the end), in the order of the
  // file, read from the file again; false after the last. Throws
  // NotAnImportFile when the file can no longer be read as it was.
  bool Next(std::vector<FileMessage>& batch);
  // A whole file envelope around a batch: the file's own text before its
  // first message and after its last, and the batch's messages with what
  // stands between them, all as the file has them.
  std::string Body(const std::vector<FileMessage>& batch) const;

 private:
  struct Reading;
  std::filesystem::path path_;
  std::size_t batch_size_;
  std::size_t messages_ = 0;
  std::string head_, tail_;
  std::optional<DateSpan> voucher_span_;
  bool creates_masters_ = false;
  ImportEnvelope envelope_;
  std::optional<CompanyPlace> company_place_;
  std::unique_ptr<Reading> reading_;
};

// Reads an import file: the envelope (an ENVELOPE whose HEADER asks for an
// import, with BODY/IMPORTDATA/REQUESTDATA or BODY/DATA), and in it every
// TALLYMESSAGE, and keeps the text and all it found (for sending it). Each
// message is parsed on its own. Tally's reserved-name marker "&#4;" is
// taken as it stands. Throws NotAnImportFile.
ImportFile ReadImportFile(const std::filesystem::path& path);
// The same from a text in memory; path names it in messages.
ImportFile ParseImportFile(std::string text, const std::filesystem::path& path);

// "Sales INV/001 of 01-04-2026", "Receipt (no number) (no date)", a voucher
// named by attributes "Sales with Voucher Number INV/7 of 05-04-2026".
std::string VoucherLabel(const Voucher& v);
// "ledger \"Cash\"", "unit (no name)".
std::string MasterLabel(const Master& m);

}  // namespace tally::import_file
