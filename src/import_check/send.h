#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "import_check/import_file.h"
#include "tally_link/tally_server.h"

namespace tally::check {

struct SendSettings {
  std::string url = "http://localhost:9000";
  std::size_t batch = 200;                     // messages per request (the MessageBatches' size)
  std::chrono::milliseconds timeout{120'000};  // per request, first byte to last
};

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
  TallyReply reply;
  std::vector<Rejection> rejections;
};

struct SendReport {
  std::size_t messages = 0, batches = 0;
  std::vector<BatchResult> sent;  // the batches Tally answered, in order
  std::int64_t created = 0, altered = 0, combined = 0, ignored = 0, rejected = 0, set_aside = 0,
               cancelled = 0, deleted = 0;
  std::size_t unaccounted = 0;  // messages that no count of a reply covers
  std::string failure;          // why sending stopped early; empty when every batch was answered

  // Every batch answered and nothing rejected.
  bool Ok() const { return failure.empty() && rejected == 0; }
};

// Posts the file's messages to the Tally server in batches, one request at
// a time, each a whole file envelope around its messages (see
// MessageBatches::Body), and reads each reply. The file is read one batch at
// a time. A batch with no answer (server not there, timeout), an answer that
// is not HTTP 200 or not a Tally reply, a reply that refuses the request as
// a whole, or a file that can no longer be read as it was ends the sending;
// the batches before it stay sent. on_batch is told of each answered batch
// as it comes.
SendReport SendImportFile(MessageBatches& file, const SendSettings& settings,
                          const std::function<void(const BatchResult&)>& on_batch = {});

}  // namespace tally::check
