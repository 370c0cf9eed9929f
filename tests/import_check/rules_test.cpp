#include <gtest/gtest.h>

#include "import_check/amount.h"
#include "import_check/gstin.h"

namespace tally::check {
namespace {

TEST(GstinProblem, PatternAndCheckCharacter) {
  const struct {
    std::string gstin;
    std::string problem;  // empty: sound
  } cases[] = {
      {"27AAPFU0939F1ZV", ""},
      {"27aapfu0939f1zv", ""},  // small letters count as capitals
      {"36AAFCD9012P1ZA", ""},
      {"99AAPFU0939F1ZK", ""},  // the code of the centre
      {"", ""},                 // no GSTIN: an unregistered party
      {"A&B", "is 3 characters long, not 15"},
      {"27AAPFU0939F1ZV ", "is 16 characters long, not 15"},
      {"2XAAPFU0939F1ZV", "does not begin with the two digits of a state code"},
      {"27AAP1U0939F1ZV", "has no PAN in characters 3 to 12 (five letters first)"},
      {"27AAPFU09X9F1ZV", "has no PAN in characters 3 to 12 (four digits after the letters)"},
      {"27AAPFU093971ZV", "has no PAN in characters 3 to 12 (a letter last)"},
      {"27AAPFU0939F0ZV", "has no entity number (1-9 or A-Z) in character 13"},
      {"27AAPFU0939F1YV", "has no Z in character 14"},
      {"27AAPFU0939F1Z-", "has no letter or digit as its check character"},
      {"00AAPFU0939F1ZV", "begins with 00, which is no state code"},
      {"39AAPFU0939F1ZV", "begins with 39, which is no state code"},
      {"27AAPFU0939F1ZW", "has the check character W where V is right"},
      {"27AAKFS1234K1Z5", "has the check character 5 where 1 is right"},
  };
  for (const auto& c : cases) {
    const auto p = GstinProblem(c.gstin);
    if (c.problem.empty()) {
      EXPECT_FALSE(p) << c.gstin << ": " << p.value_or("");
    } else {
      ASSERT_TRUE(p) << c.gstin;
      EXPECT_EQ(p->rfind(c.problem, 0), 0u) << c.gstin << ": " << *p;
    }
  }
}

TEST(AmountInPaise, Cases) {
  const struct {
    std::string text;
    std::optional<std::int64_t> paise;
  } cases[] = {
      {"590", 59000},        {"-590", -59000},   {"12.5", 1250},      {"-0.05", -5},
      {"+3", 300},           {" 7.25 ", 725},    {"", 0},             {"0.004", 0},
      {"0.005", 1},          {"-0.005", -1},     {"1.2345", 123},     {"46.255", 4626},
      {".5", 50},            {"5.", 500},        {"abc", std::nullopt}, {"1,234", std::nullopt},
      {"-", std::nullopt},   {".", std::nullopt}, {"1e3", std::nullopt}, {"100 Dr", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(AmountInPaise(c.text), c.paise) << "'" << c.text << "'";
  EXPECT_EQ(RupeesText(123456), "1234.56");
  EXPECT_EQ(RupeesText(-5), "-0.05");
  EXPECT_EQ(RupeesText(0), "0.00");
}

}  // namespace
}  // namespace tally::check
