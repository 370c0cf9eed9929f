#include "import_check/company_books.h"

namespace tally::check {

using import_file::KindWord;
using import_file::KindWordPlural;
using import_file::MasterKind;
using import_file::TallyNameKey;
using import_file::Voucher;
using import_file::WithoutReservedMarker;

namespace {

std::string Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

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
    for (const MasterKind kind : kCompanyMasterKinds) {
      const auto it = masters.find(kind);
      const std::size_t n = it == masters.end() ? 0 : it->second.size();
      out += (out.empty() ? "" : ", ") + std::to_string(n) + " " + (n == 1 ? KindWord(kind) : KindWordPlural(kind));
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

}  // namespace tally::check
