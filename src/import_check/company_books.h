#pragma once

#include <compare>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dates/date_span.h"
#include "import_file/import_file.h"
#include "import_file/names.h"

namespace tally::check {

// A voucher as Tally tells one from another: its type (as Tally compares
// names), number and date. A voucher without a number has no identity of
// its own: Tally numbers it.
struct VoucherKey {
  std::string type, number, date;
  auto operator<=>(const VoucherKey&) const = default;
};
std::optional<VoucherKey> KeyOf(std::string_view type, std::string_view number, std::string_view date);
std::optional<VoucherKey> KeyOf(const import_file::Voucher& v);

// The kinds of master that are compared with a company's, in the order a
// summary names them.
inline constexpr import_file::MasterKind kCompanyMasterKinds[] = {
    import_file::MasterKind::kGroup, import_file::MasterKind::kLedger, import_file::MasterKind::kUnit,
    import_file::MasterKind::kStockGroup, import_file::MasterKind::kStockItem};

// What a company in Tally has: the names of its masters and the vouchers
// of a date range (read from Tally by tally_send/company_read.h).
struct CompanyBooks {
  std::string company;
  std::map<import_file::MasterKind, std::set<std::string>> masters;  // TallyNameKey of each name
  std::optional<std::size_t> voucher_types;  // none: not read
  std::optional<DateSpan> span;                         // of the vouchers read; none: none read
  std::map<VoucherKey, std::size_t> vouchers;           // how many of each

  bool HasMaster(import_file::MasterKind kind, std::string_view name) const;
  bool HasVoucher(const VoucherKey& key) const { return vouchers.count(key) > 0; }
  std::size_t Vouchers(const VoucherKey& key) const {
    const auto it = vouchers.find(key);
    return it == vouchers.end() ? 0 : it->second;
  }
  // "12 groups, 40 ledgers, 3 units, 2 stock groups, 9 stock items, 21 voucher types;
  // 120 vouchers from 01-04-2026 to 30-04-2026", of what was read
  std::string Summary() const;
};

// "20260401" as "01-04-2026".
std::string DayText(const std::string& yyyymmdd);

}  // namespace tally::check
