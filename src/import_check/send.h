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
  std::size_t batch = 200;                     // messages per request
  std::chrono::milliseconds timeout{120'000};  // per request, first byte to last
};

// One request: a whole file envelope around a run of the file's messages,
// exactly as the file has them. The head and tail are the file's own: the
// text before its first message and after its last. first is 0-based.
std::string BatchBody(const ImportFile& file, std::size_t first, std::size_t count);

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
// a time, and reads each reply. A batch with no answer (server not there,
// timeout), an answer that is not HTTP 200 or not a Tally reply, or a reply
// that refuses the request as a whole ends the sending; the batches before
// it stay sent. on_batch is told of each answered batch as it comes.
SendReport SendImportFile(const ImportFile& file, const SendSettings& settings,
                          const std::function<void(const BatchResult&)>& on_batch = {});

}  // namespace tally::check
