#include <gtest/gtest.h>

#include "import_check/amount.h"
#include "import_check/gstin.h"
#include "import_file/names.h"

namespace tally::check {
namespace {

TEST(TallyNameKey, CaseDotsHyphensAndBlanksDoNotCount) {
  const struct {
    std::string a, b;
    bool same;
  } cases[] = {
      {"Oil Can 1.5 Ltrs", "oil can 15 ltrs", true},
      {"A.B. Traders", "AB Traders", true},
      {"Cash-in-hand", "Cash in Hand", true},
      {"Sales Account", "Sales Account ", true},
      {"Sales Account", "Sales Accounts", false},
      {"Duties & Taxes", "Duties and Taxes", false},
      {"Caf\xC3\xA9", "CAF\xC3\x89", false},  // only ASCII letters are folded
      {"O'Neil", "ONeil", false},
  };
  for (const auto& c : cases) EXPECT_EQ(TallyNameKey(c.a) == TallyNameKey(c.b), c.same) << c.a << " / " << c.b;
}

TEST(IsPredefined, TallysOwnMasters) {
  const char* groups[] = {
      "Branch / Divisions", "Capital Account", "Current Assets", "Current Liabilities",
      "Direct Expenses", "Direct Incomes", "Fixed Assets", "Indirect Expenses", "Indirect Incomes",
      "Investments", "Loans (Liability)", "Misc. Expenses (ASSET)", "Purchase Accounts",
      "Sales Accounts", "Suspense A/c", "Bank Accounts", "Bank OD A/c", "Cash-in-hand",
      "Deposits (Asset)", "Duties & Taxes", "Loans & Advances (Asset)", "Provisions",
      "Reserves & Surplus", "Secured Loans", "Stock-in-hand", "Sundry Creditors", "Sundry Debtors",
      "Unsecured Loans"};
  for (const char* g : groups) EXPECT_TRUE(IsPredefined(MasterKind::kGroup, g)) << g;
  const struct {
    MasterKind kind;
    std::string name;
    bool predefined;
  } cases[] = {
      {MasterKind::kGroup, "sundry debtors", true},
      {MasterKind::kGroup, "Bank OCC A/c", true},        // an alias
      {MasterKind::kGroup, "\x04 Primary", true},
      {MasterKind::kGroup, "Sundry Debtor", false},
      {MasterKind::kGroup, "Sales Account", false},
      {MasterKind::kLedger, "Cash", true},
      {MasterKind::kLedger, "Profit & Loss A/c", true},
      {MasterKind::kLedger, "profit & loss a/c.", true},
      {MasterKind::kLedger, "Sales", false},
      {MasterKind::kLedger, "Sundry Debtors", false},  // a group, not a ledger
      {MasterKind::kStockGroup, "Primary", true},
      {MasterKind::kStockGroup, "Sundry Debtors", false},
      {MasterKind::kUnit, "\x04 Not Applicable", true},
      {MasterKind::kUnit, "Nos", false},
      {MasterKind::kStockItem, "Primary", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPredefined(c.kind, c.name), c.predefined) << c.name;
}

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
