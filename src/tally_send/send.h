#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "import_file/import_file.h"
#include "reconcile/reconcile.h"
#include "tally_link/link.h"
#include "tally_link/tally_reply.h"

namespace tally::sending {

struct SendSettings {
  std::string url = "http://localhost:9000";
  std::size_t batch = 200;                     // messages per request (the MessageBatches' size)
  std::chrono::milliseconds timeout{120'000};  // per request, first byte to last
  std::string company;  // named in every request; empty: Tally's active company
  bool again = false;   // also send what the company has already
  ConnectionReuse reuse = ConnectionReuse::kKeepAlive;
};

// What the company was found to have of a batch after a request that got
// no answer or whose answer reports errors: each voucher and master of the
// batch, booked or not.
struct ReadBack {
  bool done = false;           // the company could be read
  std::string failure;         // why it could not
  std::vector<std::string> booked, not_booked;
  std::vector<std::string> unknown;  // vouchers without a number: Tally cannot tell them apart
};

// "read back from Tally: 5 booked, 0 not booked", or why it could not be.
std::string ReadBackText(const ReadBack& rb);

// A rejection, in Tally's words, and the message it concerned as far as the
// reply tells.
struct Rejection {
  std::string words;     // the LINEERROR text
  std::string concerns;  // "Sales INV/003 of 05-04-2026 (Transaction.xml line 210)" or a guess
};

struct BatchResult {
  std::size_t number = 0, of = 0;             // 1-based, of how many
  std::size_t first = 0, count = 0;           // 0-based index of the first message, how many
  int first_line = 0, last_line = 0;          // where those messages stand in the file
  std::size_t already = 0;            // messages of the batch left out: the company has them
  std::size_t different = 0;          // left out: the company has them, but not as the file has them
  bool answered = false;              // false: Tally's answer does not count the batch (the last batch of a report)
  // Of a batch not answered: what came of its request ("no answer", "HTTP
  // status 500", "an answer that is not Tally's reply").
  std::string outcome;
  TallyReply reply;
  std::vector<Rejection> rejections;
  ReadBack read_back;                 // after no answer, or an answer with errors
};

struct SendReport {
  std::size_t messages = 0, batches = 0;
  std::vector<BatchResult> sent;  // the batches sent, in order; the last may have got no answer
  // The messages left out because the company has them already (none with
  // SendSettings::again); the first few of them by name.
  std::size_t already = 0;
  std::vector<std::string> already_listed;
  // The messages left out because the company has their vouchers (same
  // type, number and date) but with other fields; the first few of them
  // with the fields that differ (the file's value as the database's).
  std::size_t different = 0;
  std::vector<reconcile::VoucherDifference> different_listed;
  std::string company_read;       // what was read from the company before sending
  std::int64_t created = 0, altered = 0, combined = 0, ignored = 0, rejected = 0, set_aside = 0,
               cancelled = 0, deleted = 0;
  std::size_t unaccounted = 0;  // messages that no count of a reply covers
  std::string failure;          // why sending stopped early; empty when every batch was answered
  // What to do next, when the sending stopped: send the file again (it
  // sends only what the company does not have), or look in Tally first.
  std::string next_step;

  // Every batch answered and nothing rejected.
  bool Ok() const { return failure.empty() && rejected == 0; }
};

// Posts the file's messages to the Tally server in batches, one request at
// a time on one connection, each a whole file envelope around its messages
// (see MessageBatches::Body) naming the company (MessageBatches::NameCompany),
// and reads each reply. The file is read one batch at a time. A file
// without its report name, or whose envelope has no place for the company,
// is not sent: the report's failure says why.
//
// Nothing is booked twice: first the company's masters and its vouchers of
// the file's days are read, and the messages that create only vouchers
// (same type, number and date) or masters the company has already are left
// out (unless settings.again); what a message alters or deletes is sent. A batch whose request gets no answer (timeout,
// connection dropped) or an answer that does not count it (not HTTP 200,
// not a Tally reply, a refusal of the request as a whole) is never sent
// again: the company is read back, each voucher and master of the batch is
// told as booked or not, and the sending stops, so that sending the file
// again sends only what is missing. A batch whose reply reports errors is
// read back the same way, to name exactly the vouchers that were not
// booked.
//
// A server that cannot be reached or a file that can no longer be read as
// it was ends the sending too; the batches before it stay sent. on_batch
// is told of each batch as it is answered (or read back).
SendReport SendImportFile(import_file::MessageBatches& file, const SendSettings& settings,
                          const std::function<void(const BatchResult&)>& on_batch = {});
// The same on a link of the run's (its URL, timeout and connection reuse).
SendReport SendImportFile(TallyLink& link, import_file::MessageBatches& file, const SendSettings& settings,
                          const std::function<void(const BatchResult&)>& on_batch = {});

}  // namespace tally::sending
