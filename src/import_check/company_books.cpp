#include "import_check/company_books.h"

namespace tally::check {
namespace {

std::string Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

constexpr struct {
  MasterKind kind;
  CollectionType type;
} kMasterTypes[] = {
    {MasterKind::kGroup, CollectionType::kGroup},           {MasterKind::kLedger, CollectionType::kLedger},
    {MasterKind::kUnit, CollectionType::kUnit},             {MasterKind::kStockGroup, CollectionType::kStockGroup},
    {MasterKind::kStockItem, CollectionType::kStockItem},
};

}  // namespace

std::optional<VoucherKey> KeyOf(std::string_view type, std::string_view number, std::string_view date) {
  std::string n = Trimmed(number), d = Trimmed(date);
  if (n.empty() || d.empty()) return std::nullopt;
  return VoucherKey{TallyNameKey(WithoutReservedMarker(Trimmed(type))), std::move(n), std::move(d)};
}

std::optional<VoucherKey> KeyOf(const Voucher& v) { return KeyOf(v.type, v.number, v.date); }

bool CompanyBooks::HasMaster(MasterKind kind, std::string_view name) const {
  const auto it = masters.find(kind);
  return it != masters.end() && it->second.count(TallyNameKey(WithoutReservedMarker(name))) > 0;
}

std::string DayText(const std::string& d) {
  if (d.size() != 8) return d;
  return d.substr(6, 2) + "-" + d.substr(4, 2) + "-" + d.substr(0, 4);
}

std::string CompanyBooks::Summary() const {
  std::string out;
  if (!masters.empty()) {
    for (const auto& m : kMasterTypes) {
      const auto it = masters.find(m.kind);
      const std::size_t n = it == masters.end() ? 0 : it->second.size();
      out += (out.empty() ? "" : ", ") + std::to_string(n) + " " + (n == 1 ? KindWord(m.kind) : KindWordPlural(m.kind));
    }
  }
  if (voucher_types)
    out += (out.empty() ? "" : ", ") + std::to_string(*voucher_types) + (*voucher_types == 1 ? " voucher type" : " voucher types");
  if (span) {
    std::size_t n = 0;
    for (const auto& v : vouchers) n += v.second;
    out += (out.empty() ? "" : "; ") + std::to_string(n) + (n == 1 ? " voucher" : " vouchers") + " from " +
           DayText(span->from) + " to " + DayText(span->to);
  }
  return out;
}

std::map<VoucherKey, std::size_t> ReadCompanyVouchers(TallyLink& link, const std::string& company,
                                                      const DateSpan& span) {
  std::map<VoucherKey, std::size_t> keys;
  for (const DateSpan& month : CalendarMonths(span))
    for (const auto& o : link.Read(CollectionType::kVoucher, company, month))
      if (auto key = KeyOf(o.voucher_type, o.voucher_number, o.date)) ++keys[std::move(*key)];
  return keys;
}

std::set<std::string> ReadCompanyMasters(TallyLink& link, const std::string& company, MasterKind kind) {
  std::set<std::string> names;
  for (const auto& m : kMasterTypes)
    if (m.kind == kind)
      for (const auto& o : link.Read(m.type, company))
        if (!o.name.empty()) names.insert(TallyNameKey(o.name));
  return names;
}

CompanyBooks ReadCompanyBooks(TallyLink& link, const std::string& company, const std::optional<DateSpan>& span) {
  CompanyBooks books;
  books.company = company;
  for (const auto& m : kMasterTypes) books.masters[m.kind] = ReadCompanyMasters(link, company, m.kind);
  books.voucher_types = link.Read(CollectionType::kVoucherType, company).size();
  if (span) {
    books.span = span;
    books.vouchers = ReadCompanyVouchers(link, company, *span);
  }
  return books;
}

}  // namespace tally::check
