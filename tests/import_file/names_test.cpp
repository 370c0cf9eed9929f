/*
 * Checks two rules about master names: which spellings count as the same name, and which names are
 * predefined for a given kind of master. Both tests run tables of cases through pure comparisons,
 * so they share no state and can run in any order. The failing name or pair is printed with each
 * mismatch.
 */
#include <gtest/gtest.h>

#include <string>

#include "import_file/names.h"

namespace tally::import_file {
namespace {

// Digits survive while the dot goes, so "1.5" and "15" give one key; an ampersand, an apostrophe
// or a plural "s" still tells two names apart.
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
  // Only equality of the two keys is compared, never their text, so the key's form may change as
  // long as the same pairs match.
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
  // The answer hangs on the kind as well as the name: "Primary" is predefined as a stock group but
  // not as a stock item. Near misses such as "Sundry Debtor" must fail, while case and a trailing
  // dot, as in "profit & loss a/c.", make no difference.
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

}  // namespace
}  // namespace tally::import_file
