#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "dates/date_span.h"
#include "import_check/company_books.h"
#include "import_file/names.h"
#include "tally_link/link.h"

namespace tally::sending {

// The company's books read from Tally: what the check compares a file
// with, and what sending reads before and after a batch.

// Reads from Tally what the company has: the masters of every kind the
// check knows, the voucher types, and the vouchers of the span (none: no
// vouchers are read), a month at a time. Throws HttpError or TallyRefusal.
check::CompanyBooks ReadCompanyBooks(TallyLink& link, const std::string& company,
                                     const std::optional<DateSpan>& span);
// Only the vouchers of the span, as ReadCompanyBooks reads them: a request
// for each calendar month of it.
std::map<check::VoucherKey, std::size_t> ReadCompanyVouchers(TallyLink& link,
                                                             const std::string& company,
                                                             const DateSpan& span);
// Only the masters of a kind, as ReadCompanyBooks reads them.
std::set<std::string> ReadCompanyMasters(TallyLink& link, const std::string& company, import_file::MasterKind kind);

}  // namespace tally::sending
