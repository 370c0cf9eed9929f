#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tally_link/collection.h"

namespace tally {

// A ledger of a voucher, with its amount as Tally writes it (negative: a
// debit).
struct TallyLedgerLine {
  std::string ledger, amount;
};

// An inventory entry of a voucher.
struct TallyStockLine {
  std::string item, quantity, rate, amount;
  std::vector<TallyLedgerLine> allocations;
};

// A voucher with the fields that say whether two copies of it agree.
struct TallyVoucher {
  std::string date, type, number, party, narration;
  std::vector<TallyLedgerLine> ledgers;
  std::vector<TallyStockLine> stock;
};

// The export request for the company's vouchers of the span with those
// fields: date, type, number, party, narration, each ledger entry's ledger
// and amount, each inventory entry's item, quantity, rate, amount and
// accounting allocations.
std::string VoucherDetailsRequest(std::string_view company, const DateSpan& span);

class TallyLink;
// Asks for the company's vouchers of the span with those fields, in one
// request, and hands each on in the order of the reply, as it is read from
// the reply's tree (the vouchers are not all held at once). Throws
// HttpError, or TallyRefusal naming what was asked, before any is handed
// on: the reply is judged as ReadCollectionReply judges it.
void ReadVoucherDetails(TallyLink& link, std::string_view company, const DateSpan& span,
                        const std::function<void(TallyVoucher&&)>& each);
// The same, all of them at once.
std::vector<TallyVoucher> ReadVoucherDetails(TallyLink& link, std::string_view company, const DateSpan& span);

}  // namespace tally
