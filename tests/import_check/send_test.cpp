#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <regex>

#include "tally_send/send.h"
#include "tally_link/collection.h"
#include "spreadsheet_push/push_fixtures.h"
#include "support/fixtures.h"

namespace tally::sending {

using import_file::ImportFile;
using import_file::ParseImportFile;
using import_file::ReadImportFile;

namespace {

using test::RunProgram;
using test::TestData;

std::string Golden() { return TestData("exports/golden/Transaction.xml").string(); }

// An answer as Tally.ERP 9 gives it.
std::string Response(int created, int errors, int exceptions, const std::vector<std::string>& line_errors) {
  std::string r = "<RESPONSE>\r\n<CREATED>" + std::to_string(created) + "</CREATED>\r\n<ALTERED>0</ALTERED>\r\n" +
                  "<DELETED>0</DELETED>\r\n<LASTVCHID>0</LASTVCHID>\r\n<LASTMID>0</LASTMID>\r\n" +
                  "<COMBINED>0</COMBINED>\r\n<IGNORED>0</IGNORED>\r\n<ERRORS>" + std::to_string(errors) +
                  "</ERRORS>\r\n<CANCELLED>0</CANCELLED>\r\n<EXCEPTIONS>" + std::to_string(exceptions) +
                  "</EXCEPTIONS>\r\n";
  for (const auto& e : line_errors) r += "<LINEERROR>" + e + "</LINEERROR>\r\n";
  return r + "</RESPONSE>\r\n";
}

// A whole output of send with what changes from run to run named: the
// server's URL and port ({url}, {port}), the file sent ({file}) and curl's
// times ("after {ms} ms").
std::string Named(std::string text, const std::string& url, const std::string& file = Golden()) {
  const std::string port = url.substr(url.rfind(':') + 1);
  for (const auto& [value, name] : {std::pair{url, "{url}"}, std::pair{file, "{file}"}})
    for (auto at = text.find(value); at != std::string::npos; at = text.find(value, at))
      text.replace(at, value.size(), name);
  text = std::regex_replace(text, std::regex("port " + port), "port {port}");
  return std::regex_replace(text, std::regex("after [0-9]+ (ms|milliseconds)"), "after {ms} $1");
}

TEST(SendCommand, BatchesOfWholeEnvelopesAndWhatTallyRejected) {
  // The expected day-book file holds eight vouchers: batches of 3, 3 and 2.
  // Tally takes the first batch, refuses two vouchers of the second and one
  // of the third, and sets one of the third aside.
  std::atomic<int> batch{0};
  test::FakeTally tally([&](const std::string&, httplib::Response& reply) {
    switch (++batch) {
      case 1: reply.set_content(Response(3, 0, 0, {}), "text/xml"); break;
      case 2:
        reply.set_content(Response(1, 2, 0, {"Could not find Ledger 'Gomes D&#233;cor'",
                                             "Voucher Number 'P/001' already exists!"}),
                          "text/xml");
        break;
      default:
        reply.set_content(Response(0, 1, 1, {"Voucher totals do not match! Dr: 255.00 Dr Cr: 60.00 Cr"}),
                          "text/xml");
    }
  });
  const auto r = RunProgram({"send", Golden(), "--url", tally.url(), "--batch", "3"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(Named(r.out, tally.url()),
      "Company: Fake Co (the only company open in Tally)\n"
      "Sending {file} to {url}: 8 messages in 3 batches.\n"
      "Batch 1 of 3 (messages 1 to 3, lines 14 to 218): created 3, altered 0, rejected 0, set aside 0\n"
      "Batch 2 of 3 (messages 4 to 6, lines 219 to 353): created 1, altered 0, rejected 2, set aside 0\n"
      "  rejected: Sales 303 of 12-04-2026 (Transaction.xml line 220)\n"
      "    Tally says: Could not find Ledger 'Gomes D\xC3\xA9" "cor'\n"
      "  rejected: Purchase P/001 of 11-04-2026 (Transaction.xml line 262)\n"
      "    Tally says: Voucher Number 'P/001' already exists!\n"
      "Batch 3 of 3 (messages 7 to 8, lines 354 to 404): created 0, altered 0, rejected 1, set aside 1\n"
      "  not booked: Receipt R/2 & <B> of 12-04-2026 (Transaction.xml line 355)\n"
      "    Tally says: Voucher totals do not match! Dr: 255.00 Dr Cr: 60.00 Cr\n"
      "\n"
      "\"Fake Co\" had before: 0 vouchers from 10-04-2026 to 12-04-2026.\n"
      "\n"
      "Sent 8 of 8 messages in 3 of 3 batches to {url}:\n"
      "  created          4\n"
      "  altered          0\n"
      "  rejected         3\n"
      "  set aside        1\n"
      "  already there    0\n"
      "3 messages were rejected: see Tally's words above.\n");
  EXPECT_EQ(r.err, "");

  // Each request is a whole file envelope around its messages, as the file has them.
  const ImportFile file = ReadImportFile(Golden());
  const auto bodies = tally.bodies();
  ASSERT_EQ(bodies.size(), 3u);
  const auto texts = [](const ImportFile& f) {
    std::vector<std::string> out;
    for (const auto& m : f.messages) out.push_back(f.text.substr(m.begin, m.end - m.begin));
    return out;
  };
  std::vector<std::string> sent_messages;
  for (const auto& body : bodies) {
    const ImportFile sent = ParseImportFile(body, "sent");
    // The company is named in each.
    EXPECT_EQ(body.substr(0, sent.messages.front().begin),
              NameCompanyInImport(file.text.substr(0, file.messages.front().begin), "Fake Co"));
    EXPECT_EQ(body.substr(sent.messages.back().end), file.text.substr(file.messages.back().end));
    for (auto& t : texts(sent)) sent_messages.push_back(std::move(t));
  }
  EXPECT_EQ(sent_messages, texts(file));
}

TEST(SendCommand, AFileCutShortWhileItIsSentStopsTheSending) {
  // The file is read again batch by batch as it is sent; one that is larger
  // than what is read at a time, cut short after the first batch, stops
  // the sending with what is wrong with it now.
  const ImportFile golden = ReadImportFile(Golden());
  const auto& m = golden.messages;
  const std::string messages = golden.text.substr(m.front().begin, m.back().end - m.front().begin);
  std::string big = golden.text.substr(0, m.front().begin);
  while (big.size() < (std::size_t{3} << 20)) big += messages + "\r\n";
  big += golden.text.substr(m.back().end);
  test::TempDir dir;
  const auto path = dir / "Transaction.xml";
  test::WriteFile(path, big);
  std::atomic<int> batch{0};
  test::FakeTally tally([&](const std::string& body, httplib::Response& reply) {
    if (++batch == 1) test::WriteFile(path, big.substr(0, big.size() / 2));
    const auto n = static_cast<int>(ParseImportFile(body, "sent").messages.size());
    reply.set_content(Response(n, 0, 0, {}), "text/xml");
  });
  const auto r = RunProgram({"send", path.string(), "--url", tally.url(), "--batch", "8"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("Sending stopped: the file changed while it was sent, batch "), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Transaction.xml: the TALLYMESSAGE at line"), std::string::npos) << r.out;
}

// Tally takes every message it is sent, and says so: success. Or it counts
// fewer than it was sent and names no error: the ones no count covers are
// said, not taken for created.
TEST(SendCommand, WhatTallyCountsIsSaid) {
  const struct {
    int counted;  // of the 8 messages; -1: as many as the request holds
    std::string created, uncounted;
  } cases[] = {
      {-1, "8", ""},
      {5, "5", "3 messages that no count of Tally's replies covers.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.created);
    test::FakeTally tally([&c](const std::string& body, httplib::Response& reply) {
      const auto n = static_cast<int>(ParseImportFile(body, "sent").messages.size());
      reply.set_content(Response(c.counted < 0 ? n : c.counted, 0, 0, {}), "text/xml");
    });
    const auto r = RunProgram({"send", Golden(), "--url", tally.url()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(Named(r.out, tally.url()),
              "Company: Fake Co (the only company open in Tally)\n"
              "Sending {file} to {url}: 8 messages in 1 batch.\n"
              "Batch 1 of 1 (messages 1 to 8, lines 14 to 404): created " + c.created +
              ", altered 0, rejected 0, set aside 0\n"
              "\n"
              "\"Fake Co\" had before: 0 vouchers from 10-04-2026 to 12-04-2026.\n"
              "\n"
              "Sent 8 of 8 messages in 1 of 1 batch to {url}:\n"
              "  created          " + c.created + "\n"
              "  altered          0\n"
              "  rejected         0\n"
              "  set aside        0\n"
              "  already there    0\n" +
              c.uncounted + "Nothing was rejected.\n");
    EXPECT_EQ(r.err, "");
  }
}

TEST(SendCommand, AServerThatFailsStopsTheSending) {
  test::ClosedPort closed;
  test::SilentServer silent;
  std::atomic<int> batch{0};
  test::FakeTally garbage([](const std::string&, httplib::Response& reply) {
    reply.set_content("<html>It works!</html>", "text/html");
  });
  test::FakeTally broken([](const std::string&, httplib::Response& reply) {
    reply.status = 500;
    reply.set_content("", "text/plain");
  });
  test::FakeTally refusing([](const std::string&, httplib::Response& reply) {
    reply.set_content("<RESPONSE>Unknown Request, cannot be processed</RESPONSE>", "text/xml");
  });
  test::FakeTally second_silent([&](const std::string&, httplib::Response& reply) {
    if (++batch == 2) return reply.set_content("", "text/xml");  // an empty body: no reply
    reply.set_content(Response(3, 0, 0, {}), "text/xml");
  });
  test::FakeTally huge([](const std::string&, httplib::Response& reply) {
    test::AnswerHuge(reply, std::size_t{100} << 20, false);
  });
  const struct {
    std::string url, out, err;  // {url}, {port}, {file}, {ms}: see Named
  } cases[] = {
      // Tally is asked first which companies it has open.
      {closed.url(),
      "",
      "tallyimport send: The Tally server at {url} cannot be reached. Is Tally running with its HTTP port {port} on?\n"
      "(Couldn't connect to server (Failed to connect to 127.0.0.1 port {port} after {ms} ms: Couldn't connect to server))\n"},
      {silent.url(),
      "",
      "tallyimport send: cannot ask Tally at {url} which companies are open: Timeout was reached (Operation timed out after {ms} milliseconds with 0 bytes received)\n"},
      {garbage.url(),
      "Company: Fake Co (the only company open in Tally)\n"
      "Sending {file} to {url}: 8 messages in 3 batches.\n"
      "Batch 1 of 3 (messages 1 to 3, lines 14 to 218): an answer that is not Tally's reply\n"
      "  Read back from Tally: 0 booked, 1 not booked\n"
      "  not booked: Sales S/001 & <A> of 10-04-2026 (Transaction.xml line 15)\n"
      "  cannot tell (no number): Sales (no number) (no date) (Transaction.xml line 199)\n"
      "  cannot tell (no number): Sales (no number) (no date) (Transaction.xml line 216)\n"
      "\n"
      "\"Fake Co\" had before: 0 vouchers from 10-04-2026 to 12-04-2026.\n"
      "\n"
      "Sent 3 of 8 messages in 1 of 3 batches to {url}:\n"
      "  created          0\n"
      "  altered          0\n"
      "  rejected         0\n"
      "  set aside        0\n"
      "  already there    0\n"
      "Batch 1 (an answer that is not Tally's reply), read back from Tally: 0 booked, 1 not booked, 2 without a number that cannot be told.\n"
      "Sending stopped: the answer of {url} to batch 1 of 3 (Transaction.xml lines 14 to 218) is not a Tally reply: the answer is not a Tally reply: \"<html>It works!</html>\"\n"
      "Batches 2 to 3 were not sent.\n"
      "Look in Tally for the vouchers of batch 1 that have no number before sending again: Tally cannot tell them from others, and would book them twice.\n",
      ""},
      {broken.url(),
      "Company: Fake Co (the only company open in Tally)\n"
      "Sending {file} to {url}: 8 messages in 3 batches.\n"
      "Batch 1 of 3 (messages 1 to 3, lines 14 to 218): HTTP status 500\n"
      "  Read back from Tally: 0 booked, 1 not booked\n"
      "  not booked: Sales S/001 & <A> of 10-04-2026 (Transaction.xml line 15)\n"
      "  cannot tell (no number): Sales (no number) (no date) (Transaction.xml line 199)\n"
      "  cannot tell (no number): Sales (no number) (no date) (Transaction.xml line 216)\n"
      "\n"
      "\"Fake Co\" had before: 0 vouchers from 10-04-2026 to 12-04-2026.\n"
      "\n"
      "Sent 3 of 8 messages in 1 of 3 batches to {url}:\n"
      "  created          0\n"
      "  altered          0\n"
      "  rejected         0\n"
      "  set aside        0\n"
      "  already there    0\n"
      "Batch 1 (HTTP status 500), read back from Tally: 0 booked, 1 not booked, 2 without a number that cannot be told.\n"
      "Sending stopped: {url} answered batch 1 of 3 (Transaction.xml lines 14 to 218) with HTTP status 500, not 200\n"
      "Batches 2 to 3 were not sent.\n"
      "Look in Tally for the vouchers of batch 1 that have no number before sending again: Tally cannot tell them from others, and would book them twice.\n",
      ""},
      {refusing.url(),
      "Company: Fake Co (the only company open in Tally)\n"
      "Sending {file} to {url}: 8 messages in 3 batches.\n"
      "Batch 1 of 3 (messages 1 to 3, lines 14 to 218): refused as a whole\n"
      "  Read back from Tally: 0 booked, 1 not booked\n"
      "  not booked: Sales S/001 & <A> of 10-04-2026 (Transaction.xml line 15)\n"
      "  cannot tell (no number): Sales (no number) (no date) (Transaction.xml line 199)\n"
      "  cannot tell (no number): Sales (no number) (no date) (Transaction.xml line 216)\n"
      "\n"
      "\"Fake Co\" had before: 0 vouchers from 10-04-2026 to 12-04-2026.\n"
      "\n"
      "Sent 3 of 8 messages in 1 of 3 batches to {url}:\n"
      "  created          0\n"
      "  altered          0\n"
      "  rejected         0\n"
      "  set aside        0\n"
      "  already there    0\n"
      "Batch 1 (refused as a whole), read back from Tally: 0 booked, 1 not booked, 2 without a number that cannot be told.\n"
      "Sending stopped: Tally refused batch 1 of 3 (Transaction.xml lines 14 to 218): Unknown Request, cannot be processed\n"
      "Batches 2 to 3 were not sent.\n"
      "Look in Tally for the vouchers of batch 1 that have no number before sending again: Tally cannot tell them from others, and would book them twice.\n",
      ""},
      {second_silent.url(),
      "Company: Fake Co (the only company open in Tally)\n"
      "Sending {file} to {url}: 8 messages in 3 batches.\n"
      "Batch 1 of 3 (messages 1 to 3, lines 14 to 218): created 3, altered 0, rejected 0, set aside 0\n"
      "Batch 2 of 3 (messages 4 to 6, lines 219 to 353): an answer that is not Tally's reply\n"
      "  Read back from Tally: 0 booked, 3 not booked\n"
      "  not booked: Sales 303 of 12-04-2026 (Transaction.xml line 220)\n"
      "  not booked: Purchase P/001 of 11-04-2026 (Transaction.xml line 262)\n"
      "  not booked: Receipt R-001 of 10-04-2026 (Transaction.xml line 336)\n"
      "\n"
      "\"Fake Co\" had before: 0 vouchers from 10-04-2026 to 12-04-2026.\n"
      "\n"
      "Sent 6 of 8 messages in 2 of 3 batches to {url}:\n"
      "  created          3\n"
      "  altered          0\n"
      "  rejected         0\n"
      "  set aside        0\n"
      "  already there    0\n"
      "Batch 2 (an answer that is not Tally's reply), read back from Tally: 0 booked, 3 not booked.\n"
      "Sending stopped: the answer of {url} to batch 2 of 3 (Transaction.xml lines 219 to 353) is not a Tally reply: the answer is not a Tally reply: it is empty\n"
      "Batch 3 was not sent.\n"
      "Run the same send again: it sends only what Tally does not have.\n",
      ""},
      {huge.url(),
      "Company: Fake Co (the only company open in Tally)\n"
      "Sending {file} to {url}: 8 messages in 3 batches.\n"
      "Batch 1 of 3 (messages 1 to 3, lines 14 to 218): an answer too large to read\n"
      "  Read back from Tally: 0 booked, 1 not booked\n"
      "  not booked: Sales S/001 & <A> of 10-04-2026 (Transaction.xml line 15)\n"
      "  cannot tell (no number): Sales (no number) (no date) (Transaction.xml line 199)\n"
      "  cannot tell (no number): Sales (no number) (no date) (Transaction.xml line 216)\n"
      "\n"
      "\"Fake Co\" had before: 0 vouchers from 10-04-2026 to 12-04-2026.\n"
      "\n"
      "Sent 3 of 8 messages in 1 of 3 batches to {url}:\n"
      "  created          0\n"
      "  altered          0\n"
      "  rejected         0\n"
      "  set aside        0\n"
      "  already there    0\n"
      "Batch 1 (an answer too large to read), read back from Tally: 0 booked, 1 not booked, 2 without a number that cannot be told.\n"
      "Sending stopped: the answer of {url} to batch 1 of 3 (Transaction.xml lines 14 to 218): Tally's reply is too large (more than 4 MB); it was not read\n"
      "Batches 2 to 3 were not sent.\n"
      "Look in Tally for the vouchers of batch 1 that have no number before sending again: Tally cannot tell them from others, and would book them twice.\n",
      ""},
  };
  for (const auto& c : cases) {
    const auto r = RunProgram({"send", Golden(), "--url", c.url, "--batch", "3", "--timeout", "1"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(Named(r.out, c.url), c.out);
    EXPECT_EQ(Named(r.err, c.url), c.err);
  }
  // The batches before the failure stay sent and are counted, with the one
  // that failed; those after are not sent (without --timeout, as above).
  batch = 0;
  const auto r = RunProgram({"send", Golden(), "--url", second_silent.url(), "--batch", "3"});
  EXPECT_EQ(Named(r.out, second_silent.url()), cases[5].out);
}

// The send command's usage, whole: tests/app/cases/send-*.case.

TEST(SendCommand, SendsNothingOfAFileWithADoctype) {
  // Its entity declarations would go to Tally with every batch.
  test::FakeTally tally([](const std::string&, httplib::Response& reply) {
    reply.set_content(Response(1, 0, 0, {}), "text/xml");
  });
  const std::string golden = test::ReadFile(Golden());
  const auto envelope = golden.find("<ENVELOPE>");
  ASSERT_NE(envelope, std::string::npos);
  test::TempDir dir;
  test::WriteFile(dir / "Transaction.xml",
                  golden.substr(0, envelope) +
                      "<!DOCTYPE ENVELOPE [<!ENTITY a \"ha\"><!ENTITY b \"&a;&a;&a;&a;\">]>\r\n" +
                      golden.substr(envelope));
  const auto r = RunProgram({"send", (dir / "Transaction.xml").string(), "--url", tally.url()});
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "tallyimport send: " + (dir / "Transaction.xml").string() +
                       ": not a Tally import file: it has a document type declaration (<!DOCTYPE "
                       "...>), which no import file has\n");
  EXPECT_TRUE(tally.bodies().empty());
}

}  // namespace
}  // namespace tally::sending
