#pragma once

#include <compare>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "import_check/import_file.h"
#include "import_check/names.h"
#include "tally_link/link.h"

namespace tally::check {

// A voucher as Tally tells one from another: its type (as Tally compares
// names), number and date. A voucher without a number has no identity of
// its own: Tally numbers it.
struct VoucherKey {
  std::string type, number, date;
  auto operator<=>(const VoucherKey&) const = default;
};
std::optional<VoucherKey> KeyOf(std::string_view type, std::string_view number, std::string_view date);
std::optional<VoucherKey> KeyOf(const Voucher& v);

// What a company in Tally has: the names of its masters and the vouchers
// of a date range.
struct CompanyBooks {
  std::string company;
  std::map<MasterKind, std::set<std::string>> masters;  // TallyNameKey of each name
  std::optional<std::size_t> voucher_types;  // none: not read
  std::optional<DateSpan> span;                         // of the vouchers read; none: none read
  std::map<VoucherKey, std::size_t> vouchers;           // how many of each

  bool HasMaster(MasterKind kind, std::string_view name) const;
  bool HasVoucher(const VoucherKey& key) const { return vouchers.count(key) > 0; }
  std::size_t Vouchers(const VoucherKey& key) const {
    const auto it = vouchers.find(key);
    return it == vouchers.end() ? 0 : it->second;
  }
  // "12 groups, 40 ledgers, 3 units, 2 stock groups, 9 stock items, 21 voucher types;
  // 120 vouchers from 01-04-2026 to 30-04-2026", of what was read
  std::string Summary() const;
};

// Reads from Tally what the company has: the masters of every kind the
// check knows, the voucher types, and the vouchers of the span (none: no
// vouchers are read), a month at a time. Throws HttpError or TallyRefusal.
CompanyBooks ReadCompanyBooks(TallyLink& link, const std::string& company,
                              const std::optional<DateSpan>& span);
// Only the vouchers of the span, as ReadCompanyBooks reads them: a request
// for each calendar month of it.
std::map<VoucherKey, std::size_t> ReadCompanyVouchers(TallyLink& link, const std::string& company,
                                                      const DateSpan& span);
// Only the masters of a kind, as ReadCompanyBooks reads them.
std::set<std::string> ReadCompanyMasters(TallyLink& link, const std::string& company, MasterKind kind);

// "20260401" as "01-04-2026".
std::string DayText(const std::string& yyyymmdd);

}  // namespace tally::check
