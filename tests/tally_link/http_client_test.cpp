#include <gtest/gtest.h>

#include "spreadsheet_push/push_fixtures.h"
#include "tally_link/http_client.h"

namespace tally {
namespace {

// The most of an answer that is read: a longer one, announced or not, ends
// the request unread (HttpError, too_large), whatever its status.
TEST(HttpClient, AnAnswerLongerThanTheBoundIsNotRead) {
  const struct {
    const char* what;
    std::size_t bytes;
    bool chunked;
    bool taken;
  } cases[] = {
      {"100 MB, its length announced", std::size_t{100} << 20, false, false},
      {"100 MB, chunked", std::size_t{100} << 20, true, false},
      {"one byte over, chunked", kMaxImportReply + 1, true, false},
      {"the bound itself", kMaxImportReply, true, true},
  };
  for (const auto& c : cases) {
    test::FakeTally tally([&](const std::string&, httplib::Response& reply) {
      test::AnswerHuge(reply, c.bytes, c.chunked);
    });
    HttpClient client;
    try {
      const HttpReply reply = client.Post(tally.url(), "<ENVELOPE/>", std::chrono::seconds(60), Effect::kReads);
      EXPECT_TRUE(c.taken) << c.what;
      EXPECT_EQ(reply.body.size(), c.bytes) << c.what;
    } catch (const HttpError& e) {
      EXPECT_FALSE(c.taken) << c.what << ": " << e.what();
      EXPECT_TRUE(e.too_large()) << c.what << ": " << e.what();
      EXPECT_STREQ(e.what(), "Tally's reply is too large (more than 4 MB); it was not read") << c.what;
    }
  }
}

}  // namespace
}  // namespace tally
