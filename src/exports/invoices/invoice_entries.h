#pragma once

// The parts of an invoice voucher, written by the bill loop in this order:
// the party block with the party ledger entry, the sundry entries, the
// inventory entries.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "exports/record_query.h"
#include "exports/steps.h"

namespace tally::invoices {

// Everything that differs between sales and purchase bills.
struct InvoiceKind {
  std::string_view code;          // what the day-book run passes
  std::string_view name;          // the report's count
  std::string_view status;        // the sundries' status letter
  std::string_view bill_query;    // up to the range
  std::string_view bill_tail;     // after the range
  std::string_view detail_query;  // with "?" for the bill's billid
  std::string_view progress;
  std::string_view voucher_line, type_name_line;
  // The flags of the party, and of the sundries and inventory lines.
  std::string_view party_flag_line, line_flag_line;
  std::string_view allocation_line;  // the ledger of every inventory line
  bool sales;
  // The tables of the bills and of their lines, as the problems name them.
  std::string_view bill_table, detail_table;
};

// Null when the code is neither "SL" nor "PR".
const InvoiceKind* FindInvoiceKind(std::string_view code);

// One bill: its row, its kind, and the per-record queries of the run.
struct Bill {
  const InvoiceKind& kind;
  StepWriter& w;
  const db::RowView& row;
  std::string label;  // how the problems name it
};

// The party ledger entry, from the party row, at the end of the party block.
void WritePartyLedgerEntry(const Bill& bill, const db::RowView& party);
// Sundry rows without a name (BillSundryName Null), counted over the bills
// of a kind and reported once.
struct NamelessSundries {
  std::int64_t count = 0;
  std::string first_bill;
  void Report(StepWriter& w) const;
};

// Whether a sundry's percentage flag says that its lines carry a rate: yes
// for a number other than 0 or the text yes or true, no for 0, a Null or the
// text no or false (in any case); nothing for any other text, which the
// lines take as no.
std::optional<bool> PercentageFlag(const db::Value& v);

// One ledger entry per sundry of the bill.
void WriteSundryEntries(const Bill& bill, RecordQuery& sundries, NamelessSundries& nameless);
// One inventory entry per line of the bill.
void WriteInventoryEntries(const Bill& bill, RecordQuery& detail);

// The ledger of a sundry row whose BillSundryName is Null.
inline constexpr std::string_view kUnnamedSundryLedger = "Unnamed Bill Sundry";

}  // namespace tally::invoices
