/*
 * Pins down how an answer's bytes become a verdict and a line of words, how an answer past the
 * size bound ends, and the exact text of a request. The reply tests hand literal bodies straight
 * to ReadTallyReply, with no network in between. The size test alone goes through HTTP: a
 * FakeTally server per row sends the answer and a HttpClient fetches it. The tests share no state,
 * so their order does not matter.
 */
#include <gtest/gtest.h>

#include "spreadsheet_push/push_fixtures.h"
#include "tally_link/request_envelope.h"
#include "tally_link/reply_text.h"
#include "tally_link/tally_reply.h"

namespace tally {
namespace {

// Puts a zero byte after each character, which is little-endian UTF-16 for ASCII text: "Hi"
// becomes FF FE 48 00 69 00. Text beyond ASCII would come out wrong, as its UTF-8 bytes would be
// widened one by one.
std::string Utf16WithBom(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) {
    out += c;
    // Added as a char; the literal "\0" would add nothing, since it reads as an empty C string.
    out += '\0';
  }
  return out;
}

TEST(TallyReply, WhatTallyAnsweredInItsOwnWords) {
  // Stops inside the STATUS element, so a row goes on with the digit and the closing tag.
  const std::string prime_head = "<ENVELOPE><HEADER><VERSION>1</VERSION><STATUS>";
  const struct {
    const char* what;
    std::string body;
    // A refusal is understood yet not accepted; a body that is not understood must not count as
    // accepted either.
    bool understood, accepted;
    // Line errors win over counts: where a LINEERROR is present, "errors 1" is not added. The 55
    // bytes in the "cut short" row are its body's length, 10 + 11 + 12 + 12 + 9 + 1, so a change
    // to that body changes the words too.
    std::string words;
  } cases[] = {
      {"created", test::TallyCreated(), true, true, "created 1"},
      {"refused, with Tally's entities", test::TallyRefused("Could not find Unit &apos;Nos&apos;!"),
       true, false, "Could not find Unit 'Nos'!"},
      {"two refusals",
       "<RESPONSE><LINEERROR>First</LINEERROR><LINEERROR>Second</LINEERROR><ERRORS>2</ERRORS>"
       "</RESPONSE>",
       true, false, "First; Second"},
      {"errors without a line", "<RESPONSE><CREATED>0</CREATED><ERRORS>1</ERRORS></RESPONSE>", true,
       false, "errors 1"},
      {"an exception", "<RESPONSE><CREATED>0</CREATED><EXCEPTIONS>1</EXCEPTIONS></RESPONSE>", true,
       false, "exceptions 1"},
      {"altered and ignored",
       "<RESPONSE><CREATED>0</CREATED><ALTERED>1</ALTERED><IGNORED>1</IGNORED><ERRORS>0</ERRORS>"
       "</RESPONSE>",
       true, true, "altered 1, ignored 1"},
      {"nothing done", "<RESPONSE><CREATED>0</CREATED><ERRORS>0</ERRORS></RESPONSE>", true, true,
       "nothing created or altered"},
      {"TallyPrime, done",
       prime_head + "1</STATUS></HEADER><BODY><DATA><IMPORTRESULT><CREATED>1</CREATED>"
                    "<ERRORS>0</ERRORS></IMPORTRESULT></DATA></BODY></ENVELOPE>",
       true, true, "created 1"},
      {"TallyPrime, refused",
       prime_head + "0</STATUS></HEADER><BODY><DATA><LINEERROR>Voucher totals do not match!"
                    "</LINEERROR></DATA></BODY></ENVELOPE>",
       true, false, "Voucher totals do not match!"},
      {"TallyPrime, failed status alone", prime_head + "0</STATUS></HEADER></ENVELOPE>", true, false,
       "Tally answered with status 0"},
      {"a request Tally did not understand", "<RESPONSE>Unknown Request, cannot be processed</RESPONSE>",
       true, false, "Unknown Request, cannot be processed"},
      {"the &#4; of a reserved name",
       "<RESPONSE><LINEERROR>Group &#4; Primary  not\r\nfound</LINEERROR><ERRORS>1</ERRORS></RESPONSE>",
       true, false, "Group Primary not found"},
      {"a raw control character", "<RESPONSE><LINEERROR>Group \x04 Primary</LINEERROR></RESPONSE>",
       true, false, "Group Primary"},
      {"an unescaped ampersand",
       "<RESPONSE><LINEERROR>Stock Item 'A & B' exists</LINEERROR><ERRORS>1</ERRORS></RESPONSE>", true,
       false, "Stock Item 'A & B' exists"},
      {"cut short", "<RESPONSE><LINEERROR>Unit missing</LINEERROR><CREATED>0", false, false,
       "Tally's reply was cut short after 55 bytes"},
      {"UTF-16 with a byte order mark", Utf16WithBom(test::TallyCreated()), true, true, "created 1"},
      {"not XML", "Hello\r\n  from a proxy", false, false,
       "the answer is not a Tally reply: \"Hello from a proxy\""},
      {"some other server's page", "<html><body><h1>Not Found</h1></body></html>", false, false,
       "the answer is not a Tally reply: \"<html><body><h1>Not Found</h1></body></html>\""},
      {"an empty RESPONSE", "<RESPONSE> </RESPONSE>", false, false,
       "the answer is not a Tally reply: \"<RESPONSE> </RESPONSE>\""},
      {"empty", "", false, false, "the answer is not a Tally reply: it is empty"},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the row's label tells which one
  // failed.
  for (const auto& c : cases) {
    const TallyReply r = ReadTallyReply(c.body);
    EXPECT_EQ(r.understood, c.understood) << c.what;
    EXPECT_EQ(r.accepted(), c.accepted) << c.what;
    EXPECT_EQ(r.Words(), c.words) << c.what;
  }
}

// Tally's words are quoted up to a few hundred bytes, cut at a character;
// an answer nested deeper than Tally nests is taken for nothing, whole or
// cut short, and reading it takes no stack for its depth.
TEST(TallyReply, QuotedWordsAreCutAndADeepAnswerIsRefused) {
  std::string long_words;
  for (int i = 0; i < 1000; ++i) long_words += "\xC3\xA9";  // U+00E9, two bytes each
  const TallyReply cut = ReadTallyReply("<RESPONSE><LINEERROR>" + long_words + "</LINEERROR></RESPONSE>");
  // ASSERT, because the next line indexes the vector.
  ASSERT_EQ(cut.line_errors.size(), 1u);
  EXPECT_EQ(cut.line_errors[0], long_words.substr(0, kMaxQuotedWords) + "...");
  const TallyReply odd = ReadTallyReply("<RESPONSE>a" + long_words + "</RESPONSE>");
  // The leading one-byte "a" shifts the two-byte characters, so an even bound falls inside one of
  // them and the cut backs off a byte. A bound of 10 would keep the "a" and 8 bytes, 9 in all,
  // before the dots.
  EXPECT_EQ(odd.sentence, "a" + long_words.substr(0, kMaxQuotedWords - 2) + "...");

  std::string opens, closes;
  for (int i = 0; i < 1'000'000; ++i) {
    opens += "<a>";
    closes += "</a>";
  }
  // A good reply by itself, so the refusals below come from the depth alone.
  const std::string inner = "<RESPONSE><CREATED>1</CREATED></RESPONSE>";
  const TallyReply whole = ReadTallyReply(opens + inner + closes);
  EXPECT_FALSE(whole.understood);
  EXPECT_EQ(whole.Words(), "Tally's reply is nested more than 100 elements deep, as no reply of Tally's is");
  // Without the closing tags the body is also cut short, but the depth must still be the reason
  // given.
  const TallyReply cut_short = ReadTallyReply(opens + inner);
  EXPECT_FALSE(cut_short.understood);
  EXPECT_EQ(cut_short.Words(), whole.Words());
}

// The most of an answer that is read: a longer one, announced or not, ends
// the request unread (HttpError, too_large), whatever its status.
TEST(HttpClient, AnAnswerLongerThanTheBoundIsNotRead) {
  const struct {
    const char* what;
    std::size_t bytes;
    // A chunked answer carries no length up front, so it can be found too long only while it is
    // being read.
    bool chunked;
    bool taken;
  } cases[] = {
      {"100 MB, its length announced", std::size_t{100} << 20, false, false},
      {"100 MB, chunked", std::size_t{100} << 20, true, false},
      {"one byte over, chunked", kMaxImportReply + 1, true, false},
      {"the bound itself", kMaxImportReply, true, true},
  };
  for (const auto& c : cases) {
    // A fresh server for each row. The handler's reference to c stays good because the server is
    // gone before the row ends.
    test::FakeTally tally([&](const std::string&, httplib::Response& reply) {
      test::AnswerHuge(reply, c.bytes, c.chunked);
    });
    HttpClient client;
    try {
      // For a row over the bound Post has to throw; if it returns at all, the check on taken
      // fails.
      const HttpReply reply = client.Post(tally.url(), "<ENVELOPE/>", std::chrono::seconds(60), Effect::kReads);
      EXPECT_TRUE(c.taken) << c.what;
      EXPECT_EQ(reply.body.size(), c.bytes) << c.what;
    } catch (const HttpError& e) {
      EXPECT_FALSE(c.taken) << c.what << ": " << e.what();
      // Sets the size bound apart from other reasons for an HttpError, which would otherwise pass
      // for the expected one.
      EXPECT_TRUE(e.too_large()) << c.what << ": " << e.what();
      EXPECT_STREQ(e.what(), "Tally's reply is too large (more than 4 MB); it was not read") << c.what;
    }
  }
}

// The nonzero numbers all differ, so a count stored in the wrong field shows up.
TEST(TallyReply, KeepsTheCountsAndIds) {
  const TallyReply r = ReadTallyReply(
      "<RESPONSE><CREATED>3</CREATED><ALTERED>2</ALTERED><DELETED>1</DELETED>"
      "<LASTVCHID>77</LASTVCHID><LASTMID>12</LASTMID><COMBINED>4</COMBINED><IGNORED>5</IGNORED>"
      "<ERRORS>0</ERRORS><CANCELLED>6</CANCELLED><EXCEPTIONS>0</EXCEPTIONS></RESPONSE>");
  EXPECT_TRUE(r.accepted());
  EXPECT_EQ(r.created, 3);
  EXPECT_EQ(r.altered, 2);
  EXPECT_EQ(r.deleted, 1);
  EXPECT_EQ(r.combined, 4);
  EXPECT_EQ(r.ignored, 5);
  EXPECT_EQ(r.cancelled, 6);
  EXPECT_EQ(r.last_voucher_id, "77");
  EXPECT_EQ(r.last_master_id, "12");
  // Zero counts are left out, here errors and exceptions, and so are the two ids.
  EXPECT_EQ(r.Words(), "created 3, altered 2, deleted 1, combined 4, ignored 5, cancelled 6");
}

// The whole text is compared, so line ends and order count. The master brings its own last line
// end and goes in unchanged between the TALLYMESSAGE tags.
TEST(RequestEnvelope, FourteenPiecesAroundTheMaster) {
  const std::string r = RequestEnvelope("<STOCKITEM>\r\n</STOCKITEM>\r\n");
  EXPECT_EQ(r,
            "<ENVELOPE>\r\n<HEADER>\r\n<VERSION>1</VERSION>\r\n"
            "<TALLYREQUEST>Import</TALLYREQUEST>\r\n<TYPE>Data</TYPE>\r\n<ID>All Masters</ID>\r\n"
            "</HEADER>\r\n<BODY>\r\n<DESC><STATICVARIABLES><SVCURRENTCOMPANY>##SVCurrentCompany"
            "</SVCURRENTCOMPANY></STATICVARIABLES></DESC><DATA>\r\n<TALLYMESSAGE>\r\n"
            "<STOCKITEM>\r\n</STOCKITEM>\r\n"
            "</TALLYMESSAGE>\r\n</DATA>\r\n</BODY>\r\n</ENVELOPE>\r\n");
}

}  // namespace
}  // namespace tally
