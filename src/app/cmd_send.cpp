#include <algorithm>
#include <iomanip>
#include <iostream>
#include <optional>

#include "app/commands.h"
#include "import_check/send.h"

namespace tally::cli {
namespace {

void PrintBatch(std::ostream& out, const check::BatchResult& b) {
  const TallyReply& r = b.reply;
  out << "Batch " << b.number << " of " << b.of << " (messages " << b.first + 1 << " to "
      << b.first + b.count << ", lines " << b.first_line << " to " << b.last_line << "): created "
      << r.created << ", altered " << r.altered;
  if (r.combined > 0) out << ", combined " << r.combined;
  if (r.ignored > 0) out << ", ignored " << r.ignored;
  out << ", rejected " << std::max<std::int64_t>(r.errors, static_cast<std::int64_t>(r.line_errors.size()))
      << ", set aside " << r.exceptions << "\n";
  for (const auto& rej : b.rejections)
    out << "  rejected: " << rej.concerns << "\n    Tally says: " << rej.words << "\n";
}

void PrintEnd(std::ostream& out, const std::string& url, const check::SendReport& r) {
  std::size_t sent = 0;
  for (const auto& b : r.sent) sent += b.count;
  out << "\nSent " << sent << " of " << r.messages << (r.messages == 1 ? " message" : " messages")
      << " in " << r.sent.size() << " of " << r.batches << (r.batches == 1 ? " batch" : " batches")
      << " to " << url << ":\n";
  const struct {
    const char* what;
    std::int64_t n;
    bool always;
  } rows[] = {{"created", r.created, true},     {"altered", r.altered, true},
              {"combined", r.combined, false},  {"ignored", r.ignored, false},
              {"cancelled", r.cancelled, false}, {"deleted", r.deleted, false},
              {"rejected", r.rejected, true},   {"set aside", r.set_aside, true}};
  for (const auto& row : rows)
    if (row.always || row.n > 0) out << "  " << std::left << std::setw(10) << row.what << std::right << std::setw(8) << row.n << "\n";
  if (r.unaccounted > 0)
    out << r.unaccounted << (r.unaccounted == 1 ? " message" : " messages")
        << " that no count of Tally's replies covers.\n";
  if (!r.failure.empty()) {
    out << "Sending stopped: " << r.failure << "\n";
    const std::size_t next = r.sent.size() + 2;  // after the batch that failed
    if (next == r.batches) out << "Batch " << next << " was not sent.\n";
    if (next < r.batches) out << "Batches " << next << " to " << r.batches << " were not sent.\n";
  } else if (r.rejected > 0) {
    out << r.rejected << (r.rejected == 1 ? " message was" : " messages were")
        << " rejected: see Tally's words above.\n";
  } else {
    out << "Nothing was rejected.\n";
  }
}

}  // namespace

int RunSend(const std::vector<std::string>& args) {
  const std::vector<OptionSpec> specs = {
      {"--url", "URL", "the Tally server (default: http://localhost:9000)"},
      {"--batch", "N", "messages per request, each request a whole file envelope (default: 200)"},
      {"--timeout", "SECONDS", "how long to wait for Tally's answer to one request (default: 120)"},
      {"--help", "", "show this help"},
  };
  const Options options(specs, args);
  if (options.Has("--help")) {
    std::cout << "Usage: tallyimport send FILE [--url URL] [--batch N] [--timeout SECONDS]\n\n"
                 "Posts a Tally import file (Master.xml, Transaction.xml) to a running Tally\n"
                 "server, N messages at a time, and reads each answer: what Tally created and\n"
                 "altered, what it rejected with its own words and the voucher or master concerned\n"
                 "as far as its answer tells, and what it set aside. A server that is not there,\n"
                 "gives no answer in time or answers something that is not Tally's reply stops\n"
                 "the sending; the batches before it stay sent. `tallyimport check` tells before\n"
                 "the import what Tally would reject.\n\n"
                 "Options:\n"
              << OptionHelp(specs)
              << "\nExit status: 0 every batch answered and nothing rejected, 1 something rejected\n"
                 "or the sending stopped, 2 a file that is not a Tally import file, or bad usage.\n";
    return kExitOk;
  }
  if (options.positional().size() != 1)
    throw UsageError(options.positional().empty() ? "send needs the file to send"
                                                  : "send takes one file: " + options.positional()[1]);
  check::SendSettings settings;
  if (auto v = options.Get("--url")) {
    if (v->empty()) throw UsageError("--url needs a URL");
    settings.url = *v;
  }
  if (auto v = options.Get("--batch"))
    settings.batch = static_cast<std::size_t>(ParseWholeNumber("--batch", *v, 1, 100000));
  if (auto v = options.Get("--timeout"))
    settings.timeout = std::chrono::seconds(ParseWholeNumber("--timeout", *v, 1, 86400));

  std::optional<check::MessageBatches> file;
  try {
    file.emplace(options.positional().front(), settings.batch);
  } catch (const check::NotAnImportFile& e) {
    std::cerr << "tallyimport send: " << e.what() << "\n";
    return kExitUsage;
  }
  const std::size_t messages = file->messages(), batches = file->batches();
  std::cout << "Sending " << file->path().string() << " to " << settings.url << ": "
            << messages << (messages == 1 ? " message" : " messages") << " in "
            << batches << (batches == 1 ? " batch" : " batches") << ".\n";
  const check::SendReport report = check::SendImportFile(
      *file, settings, [](const check::BatchResult& b) { PrintBatch(std::cout, b); });
  PrintEnd(std::cout, settings.url, report);
  return report.Ok() ? kExitOk : kExitFailed;
}

}  // namespace tally::cli
