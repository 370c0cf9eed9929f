/*
 * Gathers what a company already holds in Tally, its master names, the number of its voucher types
 * and its voucher keys, into one CompanyBooks. ReadCompanyBooks calls the other two readers, and
 * all requests go one after another through the caller's TallyLink.
 */
#include "tally_send/company_read.h"

namespace tally::sending {

using check::CompanyBooks;
using check::KeyOf;
using check::VoucherKey;
using check::kCompanyMasterKinds;
using import_file::MasterKind;
using import_file::TallyNameKey;

namespace {

// The collection of a company's masters of the kind; none for a kind that
// is not read.
std::optional<CollectionType> CollectionOf(MasterKind kind) {
  switch (kind) {
    case MasterKind::kGroup:
      return CollectionType::kGroup;
    case MasterKind::kLedger:
      return CollectionType::kLedger;
    case MasterKind::kUnit:
      return CollectionType::kUnit;
    case MasterKind::kStockGroup:
      return CollectionType::kStockGroup;
    case MasterKind::kStockItem:
      return CollectionType::kStockItem;
    case MasterKind::kOther:
      break;
  }
  return std::nullopt;
}

}  // namespace

std::map<VoucherKey, std::size_t> ReadCompanyVouchers(TallyLink& link, const std::string& company,
                                                      const DateSpan& span) {
  std::map<VoucherKey, std::size_t> keys;
  // Asking month by month keeps a single reply from having to carry the whole span. A voucher for
  // which KeyOf gives no key is left out; two with the same key make a count of 2.
  for (const DateSpan& month : CalendarMonths(span))
    for (const auto& o : link.Read(CollectionType::kVoucher, company, month))
      if (auto key = KeyOf(o.voucher_type, o.voucher_number, o.date)) ++keys[std::move(*key)];
  return keys;
}

std::set<std::string> ReadCompanyMasters(TallyLink& link, const std::string& company, MasterKind kind) {
  std::set<std::string> names;
  const std::optional<CollectionType> type = CollectionOf(kind);
  // A kind with no collection gives an empty set without asking Tally, the same result as a
  // company that has none.
  if (!type) return names;
  for (const auto& o : link.Read(*type, company))
    if (!o.name.empty()) names.insert(TallyNameKey(o.name));
  return names;
}

CompanyBooks ReadCompanyBooks(TallyLink& link, const std::string& company, const std::optional<DateSpan>& span) {
  CompanyBooks books;
  books.company = company;
  for (const MasterKind kind : kCompanyMasterKinds) books.masters[kind] = ReadCompanyMasters(link, company, kind);
  books.voucher_types = link.Read(CollectionType::kVoucherType, company).size();
  // Without a span no vouchers are asked for, and books.span stays as it was made, which tells
  // "not read" from "read and none found".
  if (span) {
    books.span = span;
    books.vouchers = ReadCompanyVouchers(link, company, *span);
  }
  return books;
}

}  // namespace tally::sending
