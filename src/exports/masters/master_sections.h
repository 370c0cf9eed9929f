#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "exports/section_loop.h"

namespace tally::masters {

// The names of the sections in the run's report.
inline constexpr const char* kGroups = "account groups";
inline constexpr const char* kLedgers = "ledgers";
inline constexpr const char* kUnits = "units";
inline constexpr const char* kStockGroups = "stock groups";
inline constexpr const char* kStockItems = "stock items";

// The six lines that carry a master's name.
void WriteLanguageNameBlock(StepWriter& w, const std::string& escaped_name);

// "Sales Account" and "Purchase Account" are Tally's groups by other names.
std::string TallyGroupName(std::string name);

// The name of the record's master. A master cannot be written without its
// name (the file would not hold together), so a Null there leaves the whole
// master out, and the run says so.
std::optional<std::string> MasterName(StepWriter& w, const db::RowView& rs,
                                      std::string_view column, const std::string& what);

void WriteGroupSections(SectionLoop& loop);
void WriteLedgerSections(SectionLoop& loop);
void WriteInventorySections(SectionLoop& loop);

}  // namespace tally::masters
