#pragma once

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

// Tally's reply to VoucherDetailsRequest: the verdict as ReadCollectionReply
// gives it (its objects left empty), and the vouchers. Never throws.
struct VoucherDetailsReply {
  CollectionReply reply;
  std::vector<TallyVoucher> vouchers;
};
VoucherDetailsReply ReadVoucherDetailsReply(std::string_view body);

class TallyLink;
// Asks for the company's vouchers of the span with those fields, in one
// request, and gives them in the order of the reply. Throws HttpError, or
// TallyRefusal naming what was asked.
std::vector<TallyVoucher> ReadVoucherDetails(TallyLink& link, std::string_view company, const DateSpan& span);

}  // namespace tally
