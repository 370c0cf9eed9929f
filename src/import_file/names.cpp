/*
 * Turns master kinds into words for messages and element names into kinds, and decides whether a
 * master name is one Tally already has. Name comparison rests on one reduced key: the built-in
 * names and the name asked about go through the same reduction, so a set lookup is enough. The
 * sets are built on first use and only read afterwards.
 */
#include "import_file/names.h"

#include <array>
#include <set>

#include "text/ascii.h"

namespace tally::import_file {

// The switch has no default, so a compiler that checks enum switches can point out a kind added
// later. kOther and any value outside the enum reach the final return. The result is a string
// literal, which the caller must not free.
const char* KindWord(MasterKind kind) {
  switch (kind) {
    case MasterKind::kGroup: return "group";
    case MasterKind::kLedger: return "ledger";
    case MasterKind::kUnit: return "unit";
    case MasterKind::kStockGroup: return "stock group";
    case MasterKind::kStockItem: return "stock item";
    case MasterKind::kOther: break;
  }
  return "master";
}

const char* KindWordPlural(MasterKind kind) {
  switch (kind) {
    case MasterKind::kGroup: return "groups";
    case MasterKind::kLedger: return "ledgers";
    case MasterKind::kUnit: return "units";
    case MasterKind::kStockGroup: return "stock groups";
    case MasterKind::kStockItem: return "stock items";
    case MasterKind::kOther: break;
  }
  return "masters";
}

// Matches exact capitals only: "Ledger" gives kOther, so the name must be in capitals before the
// call.
MasterKind KindOfElement(std::string_view element) {
  if (element == "GROUP") return MasterKind::kGroup;
  if (element == "LEDGER") return MasterKind::kLedger;
  if (element == "UNIT") return MasterKind::kUnit;
  if (element == "STOCKGROUP") return MasterKind::kStockGroup;
  if (element == "STOCKITEM") return MasterKind::kStockItem;
  return MasterKind::kOther;
}

// Only the blank, dot and hyphen go; tabs, slashes and brackets stay and still tell names apart.
// "Cash-in-hand" becomes "cashinhand". A name of nothing but dropped characters gives an empty
// key.
std::string TallyNameKey(std::string_view name) {
  std::string key;
  key.reserve(name.size());
  for (const char c : name) {
    if (c == ' ' || c == '.' || c == '-') continue;
    key += AsciiLower(c);
  }
  return key;
}

namespace {

// Tally's 28 predefined groups: 15 primary groups and 13 sub-groups.
constexpr std::array<const char*, 28> kPredefinedGroups = {
    // primary groups
    "Branch / Divisions", "Capital Account", "Current Assets", "Current Liabilities",
    "Direct Expenses", "Direct Incomes", "Fixed Assets", "Indirect Expenses", "Indirect Incomes",
    "Investments", "Loans (Liability)", "Misc. Expenses (ASSET)", "Purchase Accounts",
    "Sales Accounts", "Suspense A/c",
    // sub-groups
    "Bank Accounts", "Bank OD A/c", "Cash-in-hand", "Deposits (Asset)", "Duties & Taxes",
    "Loans & Advances (Asset)", "Provisions", "Reserves & Surplus", "Secured Loans",
    "Stock-in-hand", "Sundry Creditors", "Sundry Debtors", "Unsecured Loans"};

// The aliases that come with some of them.
constexpr std::array<const char*, 6> kPredefinedGroupAliases = {
    "Bank OCC A/c",     "Retained Earnings",  "Expenses (Direct)",
    "Income (Direct)",  "Expenses (Indirect)", "Income (Indirect)"};

std::set<std::string> Keys(std::initializer_list<const char*> names) {
  std::set<std::string> keys;
  for (const char* n : names) keys.insert(TallyNameKey(n));
  return keys;
}

// The reference stays valid until static objects are destroyed at program exit.
const std::set<std::string>& GroupKeys() {
  static const std::set<std::string> keys = [] {
    std::set<std::string> k;
    for (const char* n : kPredefinedGroups) k.insert(TallyNameKey(n));
    for (const char* n : kPredefinedGroupAliases) k.insert(TallyNameKey(n));
    k.insert(TallyNameKey("Primary"));
    return k;
  }();
  return keys;
}

}  // namespace

bool IsPredefined(MasterKind kind, std::string_view name) {
  static const std::set<std::string> ledgers = Keys({"Cash", "Profit & Loss A/c"});
  static const std::set<std::string> stock_groups = Keys({"Primary"});
  static const std::set<std::string> units = Keys({"Not Applicable"});
  // The marker must come off first, since the key keeps character 4 and a marked "Primary" would
  // otherwise match nothing.
  const std::string key = TallyNameKey(WithoutReservedMarker(name));
  switch (kind) {
    case MasterKind::kGroup: return GroupKeys().count(key) > 0;
    case MasterKind::kLedger: return ledgers.count(key) > 0;
    case MasterKind::kStockGroup: return stock_groups.count(key) > 0;
    case MasterKind::kUnit: return units.count(key) > 0;
    // No stock item is predefined, so these kinds give false whatever the name.
    case MasterKind::kStockItem:
    case MasterKind::kOther: break;
  }
  return false;
}

std::string WithoutReservedMarker(std::string_view text, bool* reserved) {
  // The empty test guards front(), which is undefined on an empty view.
  const bool marked = !text.empty() && text.front() == '\x04';
  if (reserved != nullptr) *reserved = marked;
  // Leading blanks are dropped only after a marker; unmarked text comes back unchanged.
  if (!marked) return std::string(text);
  text.remove_prefix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return std::string(text);
}

}  // namespace tally::import_file
