#pragma once

#include <string>
#include <string_view>

namespace tally::import_file {

// The kinds of master that the check knows by name.
enum class MasterKind { kGroup, kLedger, kUnit, kStockGroup, kStockItem, kOther };

// "group", "ledger", "unit", "stock group", "stock item".
const char* KindWord(MasterKind kind);
const char* KindWordPlural(MasterKind kind);
// The master element of that kind: "GROUP", "LEDGER"...; kOther for the rest.
MasterKind KindOfElement(std::string_view element);

// The form in which Tally compares two master names: letters without regard
// to case, and the blanks, dots and hyphens left out. "Oil Can 1.5 Ltrs" and
// "oil can 15 ltrs" are one name to Tally.
std::string TallyNameKey(std::string_view name);

// Whether Tally has a master of this kind and name in every company before
// anything is imported: the 28 predefined account groups (with the aliases
// Tally gives some of them), the ledgers "Cash" and "Profit & Loss A/c", the
// group and stock group "Primary", the unit "Not Applicable". Compared as
// Tally compares names.
bool IsPredefined(MasterKind kind, std::string_view name);

// Tally marks its own reserved names with the character 4 and a blank
// ("&#4; Primary"). Takes the marker off; says whether there was one.
std::string WithoutReservedMarker(std::string_view text, bool* reserved = nullptr);

}  // namespace tally::import_file
