/*
 * Asks Tally for the vouchers of a span with their ledger and stock lines, and turns each VOUCHER
 * element of the reply into a TallyVoucher. VoucherDetailsRequest names the fields, and VoucherOf
 * reads the same ones back, so a field added to one needs the other. ReadVoucherDetails posts the
 * request, has the reply judged, and only then walks the tree, handing on one voucher at a time;
 * the overload that returns a vector collects them.
 */
#include "tally_link/voucher_details.h"

#include <pugixml.hpp>

#include "tally_link/link.h"
#include "tally_link/reply_text.h"

namespace tally {
namespace {

// Looks only at direct children, so the AMOUNT of a nested allocation is not mistaken for that of
// its stock line.
std::string Child(const pugi::xml_node& node, const char* name) { return OwnText(node.child(name)); }

// A ledger entry of an export: LEDGERENTRIES.LIST of an invoice,
// ALLLEDGERENTRIES.LIST of the others, whichever Tally writes.
bool IsLedgerList(std::string_view name) { return name == "LEDGERENTRIES.LIST" || name == "ALLLEDGERENTRIES.LIST"; }
bool IsStockList(std::string_view name) {
  return name == "ALLINVENTORYENTRIES.LIST" || name == "INVENTORYENTRIES.LIST";
}

TallyVoucher VoucherOf(const pugi::xml_node& e) {
  TallyVoucher v;
  v.date = Child(e, "DATE");
  v.type = Child(e, "VOUCHERTYPENAME");
  // The type falls back on the element's attribute, which does not pass through OwnText and so is
  // cleaned here.
  if (v.type.empty()) v.type = CleanReplyText(e.attribute("VCHTYPE").value());
  v.number = Child(e, "VOUCHERNUMBER");
  v.party = Child(e, "PARTYLEDGERNAME");
  v.narration = Child(e, "NARRATION");
  for (const auto& list : e.children()) {
    const std::string_view name = list.name();
    // Lines keep the order of the reply, and amounts stay text as Tally wrote them; nothing is
    // added up or merged.
    if (IsLedgerList(name)) {
      v.ledgers.push_back({Child(list, "LEDGERNAME"), Child(list, "AMOUNT")});
    } else if (IsStockList(name)) {
      TallyStockLine s{Child(list, "STOCKITEMNAME"), Child(list, "BILLEDQTY"), Child(list, "RATE"),
                       Child(list, "AMOUNT"), {}};
      // The actual quantity stands in only when no billed one is given: an empty BILLEDQTY with an
      // ACTUALQTY of "5 Nos" gives "5 Nos".
      if (s.quantity.empty()) s.quantity = Child(list, "ACTUALQTY");
      for (const auto& a : list.children("ACCOUNTINGALLOCATIONS.LIST"))
        s.allocations.push_back({Child(a, "LEDGERNAME"), Child(a, "AMOUNT")});
      v.stock.push_back(std::move(s));
    }
  }
  return v;
}

}  // namespace

std::string VoucherDetailsRequest(std::string_view company, const DateSpan& span) {
  std::vector<std::string> fields;
  // The voucher's own fields go by native method; the fields of its nested lists need the dotted
  // FETCH paths below.
  for (const char* method : {"Date", "VoucherTypeName", "VoucherNumber", "PartyLedgerName", "Narration"})
    fields.push_back(std::string("<NATIVEMETHOD>") + method + "</NATIVEMETHOD>");
  // Both ledger lists are asked for, as VoucherOf takes whichever of them comes back.
  fields.push_back(
      "<FETCH>AllLedgerEntries.LedgerName, AllLedgerEntries.Amount, LedgerEntries.LedgerName, "
      "LedgerEntries.Amount</FETCH>");
  fields.push_back(
      "<FETCH>AllInventoryEntries.StockItemName, AllInventoryEntries.BilledQty, "
      "AllInventoryEntries.ActualQty, AllInventoryEntries.Rate, AllInventoryEntries.Amount, "
      "AllInventoryEntries.AccountingAllocations.LedgerName, "
      "AllInventoryEntries.AccountingAllocations.Amount</FETCH>");
  return CollectionExport("TallyimportVoucherDetails", "Voucher", company, span, fields);
}

void ReadVoucherDetails(TallyLink& link, std::string_view company, const DateSpan& span,
                        const std::function<void(TallyVoucher&&)>& each) {
  const HttpReply http = link.Post(VoucherDetailsRequest(company, span), Effect::kReads, kMaxListReply);
  // One tree of the reply, each element's text as its value: a month of a
  // large company's vouchers holds millions of elements, and the tree half
  // the nodes.
  pugi::xml_document doc;
  std::string fault = ParseReply(http.body, doc, pugi::parse_default | pugi::parse_embed_pcdata);
  // The parse fault goes in with the tree, so a reply that could not be parsed is refused below
  // with its reason.
  CollectionReply reply = ReadCollectionReply(doc, http.body, std::move(fault), CollectionType::kVoucher);
  // Only the judgement is needed here. The swap frees the objects' memory before the walk, which
  // reads the vouchers from the tree itself.
  std::vector<TallyObject>().swap(reply.objects);
  // Said as the list of TallyLink::Read is.
  std::string what = "the Voucher list";
  if (!company.empty()) what += " of \"" + std::string(company) + "\"";
  if (http.status != 200)
    throw TallyRefusal(link.url() + " answered the request for " + what + " with HTTP status " +
                       std::to_string(http.status) + (reply.understood ? ": " + reply.Words() : ""));
  // The last check before the walk: past this point the callback may already have taken vouchers,
  // so a refusal has to be thrown by now.
  if (!reply.answered()) throw TallyRefusal(link.url() + " did not give " + what + ": " + reply.Words());
  struct Walker : pugi::xml_tree_walker {
    const std::function<void(TallyVoucher&&)>* each = nullptr;
    bool for_each(pugi::xml_node& node) override {
      // Each voucher is a temporary that the callback may move from; it is gone before the next
      // one is built.
      if (node.type() == pugi::node_element && std::string_view(node.name()) == "VOUCHER") (*each)(VoucherOf(node));
      return true;
    }
  } walker;
  // The walker only points to the caller's function, which outlives the walk.
  walker.each = &each;
  doc.traverse(walker);
}

std::vector<TallyVoucher> ReadVoucherDetails(TallyLink& link, std::string_view company, const DateSpan& span) {
  std::vector<TallyVoucher> vouchers;
  ReadVoucherDetails(link, company, span, [&vouchers](TallyVoucher&& v) { vouchers.push_back(std::move(v)); });
  return vouchers;
}

}  // namespace tally
