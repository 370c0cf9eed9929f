#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "import_check/names.h"
#include "tally_link/collection.h"

namespace tally::check {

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
  bool creates = true;  // false for Action="Delete" or "Cancel"
  int line = 0;
  std::size_t message = 0;  // index of its TALLYMESSAGE in the file
  std::string party;   // PARTYLEDGERNAME, else PARTYNAME
  std::string narration;  // NARRATION
  std::vector<std::string> gstins;
  std::vector<Entry> entries;        // the voucher's own entries, whose amounts balance
  std::vector<Reference> references; // every ledger and stock item the voucher names
  std::vector<int> empty_name_lines; // name elements present but empty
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

// "Sales INV/001 of 01-04-2026", "Receipt (no number) (no date)".
std::string VoucherLabel(const Voucher& v);
// "ledger \"Cash\"", "unit (no name)".
std::string MasterLabel(const Master& m);

}  // namespace tally::check
