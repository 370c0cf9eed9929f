/*
 * Sends an import file to a Tally server in batches and prints what became of it. RunSend checks
 * the options, opens the file as MessageBatches, settles the company and passes all of it to
 * SendImportFile. PrintBatch is the callback that tells of one batch; PrintEnd works from the
 * finished SendReport and gives totals, what was left out, and why and where the sending stopped.
 * The file is opened before the link to Tally is made, so a file of the wrong kind ends the run
 * without a server.
 */
#include <algorithm>
#include <iomanip>
#include <iostream>
#include <optional>

#include "app/cmd_send.h"
#include "app/tally_options.h"
#include "platform/paths.h"
#include "tally_send/send.h"

namespace tally::cli {
namespace {

// Takes the cases in turn: the whole batch already in Tally, nothing left to send because the rest
// differs, no answer, and an answer with counts. The first two return at once, as there is no
// reply to describe.
void PrintBatch(std::ostream& out, const sending::BatchResult& b) {
  const TallyReply& r = b.reply;
  // b.first counts from 0 and the text from 1: with first 200 and count 200 it reads "messages 201
  // to 400".
  out << "Batch " << b.number << " of " << b.of << " (messages " << b.first + 1 << " to "
      << b.first + b.count << ", lines " << b.first_line << " to " << b.last_line << "): ";
  if (b.already == b.count) {
    out << "not sent, all " << b.count << " already in Tally\n";
    return;
  }
  // Reached only when some of the batch differs, since the plain case returned above: 195 already
  // there and 5 different make up a batch of 200.
  if (b.already + b.different == b.count) {
    out << "not sent, " << b.already << " already in Tally, " << b.different << " in Tally but different\n";
    return;
  }
  // Without an answer the reply holds no counts worth printing, so the outcome's words stand in
  // their place.
  if (!b.answered) {
    out << b.outcome << "\n";
  } else {
    out << "created " << r.created << ", altered " << r.altered;
    // Created, altered, rejected and set aside are printed even at 0; the counts in between appear
    // only when they are above it.
    if (r.combined > 0) out << ", combined " << r.combined;
    if (r.ignored > 0) out << ", ignored " << r.ignored;
    if (r.cancelled > 0) out << ", cancelled " << r.cancelled;
    if (r.deleted > 0) out << ", deleted " << r.deleted;
    // The larger of the error count and the number of error lines is shown, so a reply with a
    // count of 0 but two error lines still reads "rejected 2".
    out << ", rejected " << std::max<std::int64_t>(r.errors, static_cast<std::int64_t>(r.line_errors.size()))
        << ", set aside " << r.exceptions;
    if (b.already > 0) out << ", already in Tally (not sent) " << b.already;
    if (b.different > 0) out << ", in Tally but different (not sent) " << b.different;
    out << "\n";
  }
  // After a finished read-back the entries are worded as not booked, otherwise as rejected. This
  // loop runs for answered and unanswered batches alike.
  for (const auto& rej : b.rejections)
    out << "  " << (b.read_back.done ? "not booked: " : "rejected: ") << rej.concerns << "\n    Tally says: "
        << rej.words << "\n";
  // Only an unanswered batch lists its read-back in full; for an answered one the rejections above
  // are the end.
  if (!b.answered) {
    const sending::ReadBack& rb = b.read_back;
    // With the read-back itself failed, the lists below would say nothing about what was booked,
    // so only its failure is told.
    if (!rb.done) {
      out << "  " << rb.failure << "\n";
      return;
    }
    out << "  Read back from Tally: " << rb.booked.size() << " booked, " << rb.not_booked.size() << " not booked\n";
    for (const auto& x : rb.booked) out << "  booked: " << x << "\n";
    for (const auto& x : rb.not_booked) out << "  not booked: " << x << "\n";
    // Those without a number are in neither of the two counts above, so they are listed under
    // wording of their own.
    for (const auto& x : rb.unknown) out << "  cannot tell (no number): " << x << "\n";
  }
}

void PrintEnd(std::ostream& out, const std::string& url, const sending::SendReport& r) {
  // What went out, the batch not answered among it.
  std::size_t sent = 0, batches = 0;
  for (const auto& b : r.sent) {
    // What was left out is taken off the batch: a count of 200 with 30 already there and 5
    // different adds 165.
    sent += b.count - b.already - b.different;
    ++batches;
  }
  if (r.already > 0) {
    out << "\nAlready in Tally, not sent: " << r.already << "\n";
    for (const auto& x : r.already_listed) out << "  " << x << "\n";
    // The list may be shorter than the count, and the remainder is given as a number: 25 already
    // there with 20 listed ends in "and 5 more".
    if (r.already > r.already_listed.size()) out << "  and " << r.already - r.already_listed.size() << " more\n";
    out << "(`--again` sends them anyway, and Tally books these vouchers twice.)\n";
  }
  if (r.different > 0) {
    out << "\nIn Tally, but different: not sent (see `tallyimport reconcile`): " << r.different << "\n";
    for (const auto& d : r.different_listed) {
      out << "  " << d.voucher << "\n";
      for (const auto& f : d.fields) out << "    " << f.field << ": file " << f.database << ", Tally " << f.tally << "\n";
    }
    if (r.different > r.different_listed.size()) out << "  and " << r.different - r.different_listed.size() << " more\n";
  }
  out << "\nSent " << sent << " of " << r.messages << (r.messages == 1 ? " message" : " messages")
      << " in " << batches << " of " << r.batches << (r.batches == 1 ? " batch" : " batches")
      << " to " << url << ":\n";
  // One row for each total. Those marked true are printed even at 0, the others only when
  // something was counted, which keeps rare outcomes out of an ordinary summary.
  const struct {
    const char* what;
    std::int64_t n;
    bool always;
  } rows[] = {{"created", r.created, true},     {"altered", r.altered, true},
              {"combined", r.combined, false},  {"ignored", r.ignored, false},
              {"cancelled", r.cancelled, false}, {"deleted", r.deleted, false},
              {"rejected", r.rejected, true},   {"set aside", r.set_aside, true},
              {"already there", static_cast<std::int64_t>(r.already), true},
              {"different", static_cast<std::int64_t>(r.different), false}};
  // Names are padded to 13 characters, just the length of "already there", and numbers are set
  // right in 5; a longer name would push its number out of the column.
  for (const auto& row : rows)
    if (row.always || row.n > 0) out << "  " << std::left << std::setw(13) << row.what << std::right << std::setw(5) << row.n << "\n";
  if (r.unaccounted > 0)
    out << r.unaccounted << (r.unaccounted == 1 ? " message" : " messages")
        << " that no count of Tally's replies covers.\n";
  if (!r.failure.empty()) {
    // Tells whether the batch that failed is itself in r.sent, as its last entry without an
    // answer. The numbering below depends on it, and so does whether there is a read-back to show.
    const bool last_sent = !r.sent.empty() && !r.sent.back().answered;
    if (last_sent) {
      // What Tally booked of it, as far as it could be read back.
      const sending::BatchResult& b = r.sent.back();
      out << "Batch " << b.number << " (" << b.outcome << "), "
          << sending::ReadBackText(b.read_back) << ".\n";
    }
    out << "Sending stopped: " << r.failure << "\n";
    // After the batch that failed: the last of those sent, or the one after them.
    const std::size_t next = r.sent.size() + (last_sent ? 1 : 2);
    // With five batches and three in r.sent: if the third got no answer, next is 4 and the text is
    // "Batches 4 to 5 were not sent"; if it was answered, the fourth counts as the failed one,
    // next is 5 and only "Batch 5 was not sent" is printed. When next is past the last batch,
    // neither line appears.
    if (next == r.batches) out << "Batch " << next << " was not sent.\n";
    if (next < r.batches) out << "Batches " << next << " to " << r.batches << " were not sent.\n";
    if (!r.next_step.empty()) out << r.next_step << "\n";
  } else if (r.rejected > 0) {
    out << r.rejected << (r.rejected == 1 ? " message was" : " messages were")
        << " rejected: see Tally's words above.\n";
  } else {
    out << "Nothing was rejected.\n";
  }
}

}  // namespace

// The defaults stand here as text, while RunSend starts from those of SendSettings, so a change to
// one needs the other.
std::vector<OptionSpec> SendOptions() {
  return {
      {"--url", "URL", "the Tally server (default: http://localhost:9000; without a port, 9000)"},
      {"--batch", "N", "messages per request, each request a whole file envelope (default: 200)"},
      {"--timeout", "SECONDS", "how long to wait for Tally's answer to one request (default: 120)"},
      {"--company", "NAME", "the company in Tally to send to (default: the only one open)"},
      {"--again", "", "also send the vouchers and masters the company has already (Tally books those vouchers twice)"},
      {"--help", "", "show this help"},
  };
}

CommandHelp SendHelp() {
  return {UsageLine("send", "FILE", SendOptions()) + "\n"
          "Posts a Tally import file (Master.xml, Transaction.xml) to a running Tally\n"
          "server, N messages at a time, and reads each answer: what Tally created and\n"
          "altered, what it rejected with its own words and the voucher or master concerned\n"
          "as far as its answer tells, and what it set aside. A server that is not there,\n"
          "gives no answer in time or answers something that is not Tally's reply stops\n"
          "the sending; the batches before it stay sent. `tallyimport check` tells before\n"
          "the import what Tally would reject.\n\n"
          "Nothing is booked twice: before sending, the company's masters and its vouchers\n"
          "of the file's days are read, and what the company has already (vouchers of the\n"
          "same type, number and date; masters of the same name) is left out and listed.\n"
          "A voucher the company has with other fields (party, narration, a ledger's\n"
          "amount, a stock line) is left out too, and listed as in Tally but different,\n"
          "the first 20 with the fields that differ: `tallyimport reconcile` compares all.\n"
          "A batch that gets no answer (timeout, connection dropped, HTTP 500) is not sent\n"
          "again: the company is read back and each of its vouchers told as booked or not,\n"
          "and sending the file again sends only what is missing. A batch with errors is\n"
          "read back the same way, to name each voucher that was not booked.\n\n",
          "\nExit status: 0 every batch answered and nothing rejected, 1 something rejected,\n"
          "the sending stopped, Tally not reached or no company open, 2 a file that is not\n"
          "a Tally import file, several companies open and none named, or bad usage.\n"};
}

int RunSend(const Options& options) {
  // Exactly one file is taken. When there are more, the second argument is the one named in the
  // message.
  if (options.positional().size() != 1)
    throw UsageError(options.positional().empty() ? "send needs the file to send"
                                                  : "send takes one file: " + options.positional()[1]);
  sending::SendSettings settings;
  settings.url = TallyUrlOption(options, settings.url);
  if (auto v = options.Get("--batch"))
    settings.batch = static_cast<std::size_t>(ParseWholeNumber("--batch", *v, 1, 100000));
  if (auto v = options.Get("--timeout"))
    settings.timeout = std::chrono::seconds(ParseWholeNumber("--timeout", *v, 1, 86400));
  settings.again = options.Has("--again");
  const auto asked = CompanyOption(options);

  // An optional lets the file be built inside the try and still be used after it.
  std::optional<import_file::MessageBatches> file;
  try {
    file.emplace(platform::PathFromUtf8(options.positional().front()), settings.batch);
  } catch (const import_file::NotAnImportFile& e) {
    std::cerr << "tallyimport send: " << e.what() << "\n";
    return kExitUsage;
  }
  // The reads of the run on one connection; each import on one of its own.
  TallyLink link(settings.url, settings.timeout);
  // Stored in the settings before SendImportFile gets them; the name is also printed after the
  // sending.
  settings.company = CompanyForRun(link, asked);
  const std::size_t messages = file->messages(), batches = file->batches();
  std::cout << "Sending " << file->path().string() << " to " << settings.url << ": "
            << messages << (messages == 1 ? " message" : " messages") << " in "
            << batches << (batches == 1 ? " batch" : " batches") << ".\n";
  // The lambda prints each batch result as SendImportFile hands it over, so those lines come
  // before the summary of PrintEnd.
  const sending::SendReport report = sending::SendImportFile(
      link, *file, settings, [](const sending::BatchResult& b) { PrintBatch(std::cout, b); });
  if (!report.company_read.empty())
    std::cout << "\n\"" << settings.company << "\" had before: " << report.company_read << ".\n";
  PrintEnd(std::cout, settings.url, report);
  return report.Ok() ? kExitOk : kExitFailed;
}

}  // namespace tally::cli
