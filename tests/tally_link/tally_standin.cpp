/*
 * Plays Tally for the tests: an HTTP server on the loopback address that keeps companies in
 * memory, lists their masters and vouchers, and books what is imported. Handle takes each POST,
 * records it, and passes it to Export or Import by the request's TALLYREQUEST. Both run under the
 * mutex that Handle holds and take no lock themselves, while the public methods lock it to read or
 * change the same state. Faults set beforehand spoil the answer afterwards, so an import is
 * already booked when its reply goes wrong. The demo files are written separately, by running the
 * program itself.
 */
#include "tally_link/tally_standin.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include <csignal>
#include <filesystem>

#if defined(_WIN32)
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <pugixml.hpp>

#include "import_file/names.h"
#include "platform/sockets.h"
#include "support/fixtures.h"

namespace tally::test {
namespace {

using import_file::TallyNameKey;

// Works character by character, so an ampersand it has just written is not escaped again: A & B
// gives A &amp; B. The apostrophe stays as it is, which is fine inside the double-quoted
// attributes written here.
std::string Escape(const std::string& s) {
  std::string out;
  for (const char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Trim(std::string s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  // Blank text has no first character to keep, and substr at npos would throw.
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// A missing node gives empty text, so callers cannot tell an absent element from an empty one.
std::string Text(const pugi::xml_node& n) { return Trim(n.text().get()); }

// Declared ahead because Capitals uses it before its definition.
std::string Upper(std::string s);

// The names of the request's elements and attributes in capitals: Tally
// reads them without regard to case.
void Capitals(pugi::xml_document& doc) {
  struct Walker : pugi::xml_tree_walker {
    bool for_each(pugi::xml_node& node) override {
      // Returning false would end the whole walk, so text and comments are passed over with true.
      if (node.type() != pugi::node_element) return true;
      node.set_name(Upper(node.name()).c_str());
      for (auto a : node.attributes()) a.set_name(Upper(a.name()).c_str());
      return true;
    }
  } walker;
  // traverse visits what lies below a node but not the node itself, so the root is renamed by
  // hand.
  for (auto a : doc.document_element().attributes()) a.set_name(Upper(a.name()).c_str());
  doc.document_element().set_name(Upper(doc.document_element().name()).c_str());
  doc.document_element().traverse(walker);
}

// A request as Tally reads it.
void Load(pugi::xml_document& doc, const std::string& body) {
  // The parse result is not looked at. After an error pugixml keeps the nodes read so far, and a
  // body without a TALLYREQUEST is answered by Handle as an unknown request.
  doc.load_buffer(body.data(), body.size());
  Capitals(doc);
}

// The path is matched letter for letter, in capitals, so the document must have come through Load.
std::string Find(const pugi::xml_node& root, const char* path) {
  return Text(root.first_element_by_path(path));
}

// The company a request names; empty for the active one.
std::string NamedCompany(const pugi::xml_document& doc) {
  std::string name;
  // Two request layouts are looked up; if both are there, the second wins.
  for (const char* path : {"ENVELOPE/BODY/DESC/STATICVARIABLES/SVCURRENTCOMPANY",
                           "ENVELOPE/BODY/IMPORTDATA/REQUESTDESC/STATICVARIABLES/SVCURRENTCOMPANY"})
    if (const auto n = doc.first_element_by_path(path)) name = Text(n);
  // A value such as ##SVCurrentCompany is an expression rather than a name, and stands for the
  // active company.
  return name.starts_with("##") ? std::string() : name;
}

// Tally's element for the objects of a collection type: "StockItem" is STOCKITEM.
std::string Upper(std::string s) {
  // Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 names stay whole.
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Blank text counts as zero, and text that is not wholly a number gives nullopt: "590.50" is
// 59050, "590.50 Dr" is refused.
std::optional<std::int64_t> Paise(const std::string& text) {
  const std::string t = Trim(text);
  if (t.empty()) return 0;
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  if (end != t.c_str() + t.size()) return std::nullopt;
  // Rounding matters: 1.15 * 100 comes out just under 115 in a double, and a plain cast would give
  // 114.
  return static_cast<std::int64_t>(std::llround(v * 100));
}

// Drops the sign, which callers put back as a minus or as Dr and Cr. 59005 gives "590.05"; without
// the padding it would read "590.5".
std::string Rupees(std::int64_t paise) {
  const std::int64_t a = std::llabs(paise);
  std::string cents = std::to_string(a % 100);
  if (cents.size() < 2) cents = "0" + cents;
  return std::to_string(a / 100) + "." + cents;
}

// Looks in four places and takes the first name that is not blank; an empty result means the
// element has none.
std::string MasterName(const pugi::xml_node& e) {
  if (std::string n = Trim(e.attribute("NAME").value()); !n.empty()) return n;
  if (std::string n = Find(e, "LANGUAGENAME.LIST/NAME.LIST/NAME"); !n.empty()) return n;
  if (std::string n = Find(e, "NAME.LIST/NAME"); !n.empty()) return n;
  return Text(e.child("NAME"));
}

using Keys = std::map<std::string, std::set<std::string>>;

// Names are compared by their TallyNameKey, on both sides. Cash and Profit & Loss A/c exist in
// every company without being in its masters, and Export lists them likewise.
bool Has(const Keys& keys, const std::string& element, const std::string& name) {
  const std::string key = TallyNameKey(name);
  if (element == "LEDGER" && (key == TallyNameKey("Cash") || key == TallyNameKey("Profit & Loss A/c"))) return true;
  const auto it = keys.find(element);
  return it != keys.end() && it->second.count(key) > 0;
}

// The first ledger or stock item the voucher names that the company lacks.
std::string Missing(const Keys& c, const pugi::xml_node& node) {
  // Goes depth first in document order, so names inside inventory entries and their allocations
  // are found too. Blank names are passed over, and units or voucher types are not checked.
  for (const auto& child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    const std::string_view n = child.name();
    if (n == "LEDGERNAME" || n == "PARTYLEDGERNAME") {
      if (!Text(child).empty() && !Has(c, "LEDGER", Text(child))) return "Ledger '" + Text(child) + "' does not exist!";
    } else if (n == "STOCKITEMNAME") {
      if (!Text(child).empty() && !Has(c, "STOCKITEM", Text(child)))
        return "Stock Item '" + Text(child) + "' does not exist!";
    } else if (const std::string m = Missing(c, child); !m.empty()) {
      return m;
    }
  }
  return {};
}

// Why Tally would not book the voucher; empty when it books it.
std::string Refusal(const Keys& c, const pugi::xml_node& v) {
  // The order of the checks decides the words when several things are wrong: a missing master
  // comes first, then a bad amount, a missing date, and last the totals.
  if (const std::string m = Missing(c, v); !m.empty()) return m;
  // Negative amounts are debits, the others credits. Entries of -118.00, 100.00 and 18.00 give dr
  // 11800 and cr 11800, and the voucher balances.
  std::int64_t dr = 0, cr = 0;
  for (const auto& child : v.children()) {
    const std::string_view n = child.name();
    // Only the voucher's direct entries are summed. The allocations inside a stock entry split an
    // amount already counted, and adding them would count it twice.
    if (n != "LEDGERENTRIES.LIST" && n != "ALLLEDGERENTRIES.LIST" && n != "ALLINVENTORYENTRIES.LIST" &&
        n != "INVENTORYENTRIES.LIST")
      continue;
    const auto amount = Paise(child.child("AMOUNT").text().get());
    if (!amount) return "Invalid amount";
    (*amount < 0 ? dr : cr) += std::llabs(*amount);
  }
  if (Text(v.child("DATE")).empty()) return "Voucher date is missing";
  // With dr 11800 and cr 10000 the words end in "Diff: 18.00 Dr"; the suffix carries the sign that
  // Rupees drops.
  if (dr != cr)
    return "Voucher totals do not match! Dr: " + Rupees(dr) + " Dr Cr: " + Rupees(cr) + " Cr Diff: " +
           Rupees(dr - cr) + (dr > cr ? " Dr" : " Cr");
  return {};
}

// The count of errors and the list of messages are separate, so the caller must keep them in step.
// The messages are escaped here and come as plain text.
std::string ImportAnswer(std::int64_t created, std::int64_t altered, std::int64_t errors,
                         const std::vector<std::string>& line_errors, std::int64_t deleted = 0) {
  std::string r = "<RESPONSE>\r\n";
  for (const auto& e : line_errors) r += "<LINEERROR>" + Escape(e) + "</LINEERROR>\r\n";
  r += "<CREATED>" + std::to_string(created) + "</CREATED>\r\n<ALTERED>" + std::to_string(altered) +
       "</ALTERED>\r\n<DELETED>" + std::to_string(deleted) + "</DELETED>\r\n<LASTVCHID>0</LASTVCHID>\r\n<LASTMID>0</LASTMID>\r\n"
       "<COMBINED>0</COMBINED>\r\n<IGNORED>0</IGNORED>\r\n<ERRORS>" +
       std::to_string(errors) + "</ERRORS>\r\n<CANCELLED>0</CANCELLED>\r\n<EXCEPTIONS>0</EXCEPTIONS>\r\n</RESPONSE>\r\n";
  return r;
}

// Takes objects that are already XML and puts them in unescaped. NthObject and the cut-short fault
// look for the COLLECTION tags written here.
std::string ExportAnswer(const std::string& objects) {
  return "<ENVELOPE>\r\n<HEADER>\r\n<VERSION>1</VERSION>\r\n<STATUS>1</STATUS>\r\n</HEADER>\r\n<BODY>\r\n"
         "<DESC></DESC>\r\n<DATA>\r\n<COLLECTION>\r\n" +
         objects + "</COLLECTION>\r\n</DATA>\r\n</BODY>\r\n</ENVELOPE>\r\n";
}

std::string ExportRefusal(const std::string& words) {
  return "<ENVELOPE>\r\n<HEADER>\r\n<VERSION>1</VERSION>\r\n<STATUS>0</STATUS>\r\n</HEADER>\r\n<BODY>\r\n"
         "<DATA>\r\n<LINEERROR>" + Escape(words) + "</LINEERROR>\r\n</DATA>\r\n</BODY>\r\n</ENVELOPE>\r\n";
}

// An amount as Tally keeps it: to the paisa, "-590.50".
std::string Kept(const std::string& amount) {
  // "-590.5" becomes "-590.50", and "-0.001" rounds to "0.00" without a minus. Text that is not a
  // number stays as written; Refusal does not check the amounts of allocations, so such text can
  // get this far.
  const auto paise = Paise(amount);
  if (!paise) return Trim(amount);
  return (*paise < 0 ? "-" : "") + Rupees(*paise);
}

// What a voucher booked from an import keeps.
StandinVoucher Kept(const pugi::xml_node& e, const std::string& type) {
  StandinVoucher v(type, Text(e.child("VOUCHERNUMBER")), Text(e.child("DATE")));
  v.party = Text(e.child("PARTYLEDGERNAME"));
  // PARTYNAME is a fallback for vouchers that leave PARTYLEDGERNAME blank.
  if (v.party.empty()) v.party = Text(e.child("PARTYNAME"));
  v.narration = Text(e.child("NARRATION"));
  for (const auto& list : e.children()) {
    const std::string_view n = list.name();
    if (n == "LEDGERENTRIES.LIST" || n == "ALLLEDGERENTRIES.LIST") {
      v.ledgers.push_back({Text(list.child("LEDGERNAME")), Kept(list.child("AMOUNT").text().get())});
    } else if (n == "ALLINVENTORYENTRIES.LIST" || n == "INVENTORYENTRIES.LIST") {
      // Quantity and rate stay as text, units included; only amounts are brought to two decimals.
      StandinStock s{Text(list.child("STOCKITEMNAME")), Text(list.child("BILLEDQTY")), Text(list.child("RATE")),
                     Kept(list.child("AMOUNT").text().get()), {}};
      for (const auto& a : list.children("ACCOUNTINGALLOCATIONS.LIST"))
        s.allocations.push_back({Text(a.child("LEDGERNAME")), Kept(a.child("AMOUNT").text().get())});
      v.stock.push_back(std::move(s));
    }
  }
  return v;
}

// The fields of a voucher past its type, number and date, as Tally exports
// them: the ledger entries of any voucher in ALLLEDGERENTRIES.LIST.
std::string VoucherDetails(const StandinVoucher& v) {
  std::string out;
  if (!v.party.empty()) out += "<PARTYLEDGERNAME>" + Escape(v.party) + "</PARTYLEDGERNAME>\r\n";
  if (!v.narration.empty()) out += "<NARRATION>" + Escape(v.narration) + "</NARRATION>\r\n";
  for (const auto& l : v.ledgers)
    out += "<ALLLEDGERENTRIES.LIST>\r\n<LEDGERNAME>" + Escape(l.ledger) + "</LEDGERNAME>\r\n<AMOUNT>" + l.amount +
           "</AMOUNT>\r\n</ALLLEDGERENTRIES.LIST>\r\n";
  for (const auto& s : v.stock) {
    out += "<ALLINVENTORYENTRIES.LIST>\r\n<STOCKITEMNAME>" + Escape(s.item) + "</STOCKITEMNAME>\r\n<RATE>" +
           Escape(s.rate) + "</RATE>\r\n<AMOUNT>" + s.amount + "</AMOUNT>\r\n<BILLEDQTY>" + Escape(s.quantity) +
           "</BILLEDQTY>\r\n";
    for (const auto& a : s.allocations)
      out += "<ACCOUNTINGALLOCATIONS.LIST>\r\n<LEDGERNAME>" + Escape(a.ledger) + "</LEDGERNAME>\r\n<AMOUNT>" +
             a.amount + "</AMOUNT>\r\n</ACCOUNTINGALLOCATIONS.LIST>\r\n";
    out += "</ALLINVENTORYENTRIES.LIST>\r\n";
  }
  return out;
}

// Closes, both ways, the stand-in's end of the connection from the peer
// port: the client reads its end, and whatever is written after goes
// nowhere. The socket itself stays the server's, which closes it.
void ShutDownConnection(int server_port, int peer_port) {
#if defined(_WIN32)
  using SocketLength = int;
#else
  using SocketLength = socklen_t;
#endif
  // The handler is given no socket, so the process's open sockets are searched for the one with
  // these two ports. A client in the same process has them the other way round and does not match.
  for (const platform::SocketId id : platform::OpenSockets()) {
    // The type socket() returns, which is not an int on Windows.
    const auto fd = static_cast<decltype(::socket(0, 0, 0))>(id);
    sockaddr_in mine{}, peer{};
    SocketLength mine_size = sizeof mine, peer_size = sizeof peer;
    // The listening socket has no peer and drops out here. The family is checked before the port
    // is read, since sin_port has its meaning for IPv4 only.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &mine_size) != 0 || mine.sin_family != AF_INET ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0)
      continue;
    if (ntohs(mine.sin_port) == server_port && ntohs(peer.sin_port) == peer_port) {
      platform::ShutDownSocket(id);
      return;
    }
  }
  // Throws so that a fault that could not be made does not go unnoticed.
  throw std::runtime_error("the stand-in cannot find the connection from port " + std::to_string(peer_port));
}

// The start of the nth object (1-based) of a list of the element, or npos.
std::size_t NthObject(const std::string& answer, const std::string& element, int nth) {
  // Starting at the collection keeps the answer's header out of the search.
  std::size_t at = answer.find("<COLLECTION>");
  for (int n = 0; n < nth && at != std::string::npos; ++n) {
    at = answer.find("<" + element, at + 1);
    // The name must end where the match ends. Otherwise the second VOUCHER would be the
    // VOUCHERTYPENAME inside the first one.
    while (at != std::string::npos && answer[at + 1 + element.size()] != ' ' && answer[at + 1 + element.size()] != '>' &&
           answer[at + 1 + element.size()] != '\r')
      at = answer.find("<" + element, at + 1);
  }
  return at;
}

std::string WithListFault(std::string answer, const std::string& element, TallyStandin::ListFault fault) {
  using ListFault = TallyStandin::ListFault;
  switch (fault) {
    case ListFault::kCutShort: {
      // Leaves two whole objects. With fewer than three in the list, every object stays and just
      // the closing tags go.
      const std::size_t third = NthObject(answer, element, 3);
      return answer.substr(0, third == std::string::npos ? answer.find("</COLLECTION>") : third);
    }
    case ListFault::kCutMidObject: {
      // Needs a third object, which is cut halfway through; a shorter list comes back whole.
      const std::size_t third = NthObject(answer, element, 3), end = answer.find("</" + element + ">", third);
      return answer.substr(0, third + (end - third) / 2);
    }
    case ListFault::kBrokenObject: {
      // Takes away the closing quote of the second object's NAME, six characters being the length
      // of NAME=" itself. It needs a list whose objects carry that attribute, which stock items
      // and vouchers do not.
      const std::size_t name = answer.find("NAME=\"", NthObject(answer, element, 2));
      answer.erase(answer.find('"', name + 6), 1);
      return answer;
    }
    case ListFault::kNestedDeep: {
      // Wraps the first object's contents in a million elements, all closed properly, so depth is
      // the one thing out of order.
      const std::size_t first = NthObject(answer, element, 1);
      const std::size_t inside = answer.find('>', first) + 1, end = answer.find("</" + element + ">", first);
      std::string opens, closes;
      for (int i = 0; i < 1'000'000; ++i) {
        opens += "<A>";
        closes += "</A>";
      }
      return answer.substr(0, inside) + opens + answer.substr(inside, end - inside) + closes + answer.substr(end);
    }
  }
  return answer;
}

}  // namespace

TallyStandin::TallyStandin(std::vector<StandinCompany> companies) : companies_(std::move(companies)) {
  for (const auto& c : companies_) {
    // keys_ runs parallel to companies_: Import uses a company's index for both, so neither may be
    // reordered or resized alone.
    auto& keys = keys_.emplace_back();
    for (const auto& [element, names] : c.masters)
      for (const auto& n : names) keys[element].insert(TallyNameKey(n));
  }
  server_.Post("/", [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); });
  // The answer to a connection closed under it is written to nobody.
#if defined(SIGPIPE)
  std::signal(SIGPIPE, SIG_IGN);
#endif
  // Connections are kept as long as a run keeps them, as Tally does.
  server_.set_keep_alive_max_count(1'000'000);
  // In seconds: a connection idle for longer is closed by the server.
  server_.set_keep_alive_timeout(5);
  server_.set_tcp_nodelay(true);
  server_.set_payload_max_length(1ull << 30);
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the Tally stand-in cannot bind");
  // The constructor returns once the server is running, so a test can send its first request
  // straight away.
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TallyStandin::~TallyStandin() {
  {
    // The flag is set under the lock, so a stalled handler cannot miss it between its check and
    // its wait. The lock is let go before the join, because a handler still at work may need it to
    // finish.
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // Wakes stalled answers first; otherwise the server's shutdown could wait out their 60 seconds.
  stop_.notify_all();
  server_.stop();
  thread_.join();
}

void WriteDemoFiles(const std::filesystem::path& dir) {
  // The database must outlive both runs below, which connect to it.
  const SqliteFixture db({ReadFile(std::filesystem::path(TALLY_SOURCE_DIR) / "demo/demo.sql")});
  // The masters go first, since the day-book run reads the Master.xml they leave in the same
  // directory.
  for (const std::vector<std::string>& run :
       {std::vector<std::string>{"masters"}, std::vector<std::string>{"daybook", "--from", "01/04/26", "--to", "30/04/26"}}) {
    std::vector<std::string> args = run;
    args.insert(args.end(), {"--connect", db.connect_text(), "--out", dir.string()});
    const auto r = RunProgram(args);
    // The day-book's check reads Master.xml beside it and names the ledgers
    // that the demo leaves to Tally (status 3).
    if (r.status != 0 && r.status != 3) throw std::runtime_error("the demo files were not written: " + r.out + r.err);
  }
}

std::string TallyStandin::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void TallyStandin::FaultAtImport(Fault fault, std::size_t nth) {
  const std::lock_guard lock(mutex_);
  // nth counts from the imports already received, and 1 is the next one: after three imports, nth
  // 2 strikes the fifth. With 0 the fault would sit on an import already past and not strike.
  faults_[imports_ + nth] = fault;
}

void TallyStandin::FaultInList(const std::string& type, ListFault fault) {
  const std::lock_guard lock(mutex_);
  // Stays in force for later lists of the type. The type is matched as the request spells it,
  // "StockItem" and not the element STOCKITEM.
  list_faults_[type] = fault;
}

void TallyStandin::EditCompany(const std::string& name, const std::function<void(StandinCompany&)>& edit) {
  const std::lock_guard lock(mutex_);
  // The edit runs with the lock held, so no request sees it half done; it should not call back
  // into methods that take the lock.
  for (auto& c : companies_)
    if (c.name == name) return edit(c);
  throw std::runtime_error("the stand-in has no company " + name);
}

// Hands out a copy, which stays as it was while later requests change the company.
StandinCompany TallyStandin::Company(const std::string& name) const {
  const std::lock_guard lock(mutex_);
  for (const auto& c : companies_)
    if (c.name == name) return c;
  throw std::runtime_error("the stand-in has no company " + name);
}

std::vector<std::string> TallyStandin::Bodies() const {
  const std::lock_guard lock(mutex_);
  return bodies_;
}

// Counts import requests, refused ones included, not the vouchers or masters in them.
std::size_t TallyStandin::Imports() const {
  const std::lock_guard lock(mutex_);
  return imports_;
}

std::size_t TallyStandin::Connections() const {
  const std::lock_guard lock(mutex_);
  // Peers are told apart by address and port, so many requests over one kept connection count
  // once.
  return peers_.size();
}

void TallyStandin::Handle(const httplib::Request& req, httplib::Response& res) {
  std::optional<Fault> fault;
  std::string answer;
  {
    const std::lock_guard lock(mutex_);
    bodies_.push_back(req.body);
    peers_.insert({req.remote_addr, req.remote_port});
    pugi::xml_document doc;
    Load(doc, req.body);
    const std::string request = Find(doc, "ENVELOPE/HEADER/TALLYREQUEST");
    if (request == "Export") {
      answer = Export(req.body);
      // Read again from the request, because the fault table goes by type while the answer's
      // elements are its capitals.
      const std::string type = Find(doc, "ENVELOPE/BODY/DESC/TDL/TDLMESSAGE/COLLECTION/TYPE");
      if (const auto it = list_faults_.find(type); it != list_faults_.end())
        answer = WithListFault(std::move(answer), Upper(type), it->second);
    } else if (request.starts_with("Import")) {
      // Counted before the lookup, which is what makes nth 1 the next import in FaultAtImport.
      ++imports_;
      if (const auto it = faults_.find(imports_); it != faults_.end()) fault = it->second;
      // Runs whatever the fault, so the client may see a failure for an import that was booked.
      answer = Import(req.body);
    } else {
      answer = "<RESPONSE>Unknown Request, cannot be processed</RESPONSE>\r\n";
    }
  }
  if (fault == Fault::kStall) {
    // Saved; the answer waits until the stand-in ends, long past any client's timeout.
    std::unique_lock lock(mutex_);
    stop_.wait_for(lock, std::chrono::seconds(60), [this] { return stopping_; });
  }
  // A complete HTTP reply with half the XML: the length announced is that of the shortened text.
  if (fault == Fault::kCutAnswer) answer.resize(answer.size() / 2);
  // Adds 5,242,880 blanks between elements: the XML stays well formed but passes the client's 4 MB
  // bound. CREATED is found because faults of this kind come with import answers, which contain
  // it.
  if (fault == Fault::kHugeReply) answer.insert(answer.find("<CREATED>"), std::size_t{5} << 20, ' ');
  if (fault == Fault::kHttp500) {
    res.status = 500;
    res.set_content("", "text/plain");
    return;
  }
  if (fault == Fault::kCloseBeforeReply) {
    // Must come before the answer is set, so that the client's end closes without a byte of it.
    ShutDownConnection(port_, req.remote_port);
    res.set_content(answer, "text/xml");
    return;
  }
  if (fault == Fault::kCloseMidReply) {
    const std::size_t half = answer.size() / 2;
    // Announces the full length but sends half. The lambda keeps its own copy of the answer, since
    // it is called after Handle has returned.
    res.set_content_provider(answer.size(), "text/xml",
                             [answer, half](std::size_t, std::size_t, httplib::DataSink& sink) {
                               sink.write(answer.data(), half);
                               return false;  // the connection is closed here
                             });
    return;
  }
  res.set_content(answer, "text/xml");
}

std::string TallyStandin::Export(const std::string& body) {
  pugi::xml_document doc;
  Load(doc, body);
  const std::string type = Find(doc, "ENVELOPE/BODY/DESC/TDL/TDLMESSAGE/COLLECTION/TYPE");
  // Answered before a company is looked up, so with none open it gives an empty list rather than a
  // refusal.
  if (type == "Company") {
    std::string out;
    for (const auto& c : companies_)
      out += "<COMPANY>\r\n<NAME TYPE=\"String\">" + Escape(c.name) + "</NAME>\r\n</COMPANY>\r\n";
    return ExportAnswer(out);
  }
  const std::string named = NamedCompany(doc);
  if (companies_.empty()) return ExportRefusal("No company is open");
  // No name means the first company. An unknown name leaves the pointer null and is refused, not
  // swapped for the first.
  const StandinCompany* company = named.empty() ? &companies_.front() : nullptr;
  for (const auto& c : companies_)
    if (!named.empty() && c.name == named) company = &c;
  if (company == nullptr) return ExportRefusal("Could not set 'SVCurrentCompany' to '" + named + "'");

  std::string out;
  if (type == "Voucher") {
    const std::string from = Find(doc, "ENVELOPE/BODY/DESC/STATICVARIABLES/SVFROMDATE");
    const std::string to = Find(doc, "ENVELOPE/BODY/DESC/STATICVARIABLES/SVTODATE");
    for (const auto& v : company->vouchers) {
      // Dates are compared as text, which follows the calendar when both are written as YYYYMMDD.
      // Both ends are included and a blank end is open: 20260401 to 20260430 keeps 20260430 and
      // drops 20260501.
      if ((!from.empty() && v.date < from) || (!to.empty() && v.date > to)) continue;
      out += "<VOUCHER REMOTEID=\"\" VCHTYPE=\"" + Escape(v.type) + "\" ACTION=\"Create\">\r\n<DATE TYPE=\"Date\">" +
             v.date + "</DATE>\r\n<VOUCHERTYPENAME>" + Escape(v.type) + "</VOUCHERTYPENAME>\r\n<VOUCHERNUMBER>" +
             Escape(v.number) + "</VOUCHERNUMBER>\r\n" + VoucherDetails(v) + "</VOUCHER>\r\n";
    }
    return ExportAnswer(out);
  }
  const std::string element = Upper(type);
  std::vector<std::string> names;
  if (element == "LEDGER") names = {"Cash", "Profit & Loss A/c"};
  // A type the company has no masters of gives an empty list, not a refusal.
  if (const auto it = company->masters.find(element); it != company->masters.end())
    names.insert(names.end(), it->second.begin(), it->second.end());
  for (const auto& n : names) {
    if (element == "UNIT" && n == "Not Applicable") {
      // Tally's reserved names come with its marker.
      out += "<UNIT NAME=\"&#4; Not Applicable\" RESERVEDNAME=\"\"></UNIT>\r\n";
    } else if (element == "STOCKITEM") {
      // The name as a child only.
      out += "<STOCKITEM>\r\n<NAME>" + Escape(n) + "</NAME>\r\n</STOCKITEM>\r\n";
    } else {
      out += "<" + element + " NAME=\"" + Escape(n) + "\" RESERVEDNAME=\"\">\r\n</" + element + ">\r\n";
    }
  }
  return ExportAnswer(out);
}

std::string TallyStandin::Import(const std::string& body) {
  pugi::xml_document doc;
  Load(doc, body);
  pugi::xml_node data = doc.first_element_by_path("ENVELOPE/BODY/IMPORTDATA/REQUESTDATA");
  // The two request layouts keep their messages in different places; this one is tried when the
  // first is absent.
  if (!data) data = doc.first_element_by_path("ENVELOPE/BODY/DATA");
  const std::string named = NamedCompany(doc);
  StandinCompany* company = named.empty() && !companies_.empty() ? &companies_.front() : nullptr;
  for (auto& c : companies_)
    if (!named.empty() && c.name == named) company = &c;
  // The distance from the first company is its index in keys_.
  Keys* keys = company == nullptr ? nullptr : &keys_[static_cast<std::size_t>(company - companies_.data())];
  if (company == nullptr)
    return ImportAnswer(0, 0, 1,
                        {companies_.empty() ? "No company is open"
                                            : "Could not set 'SVCurrentCompany' to '" + named + "'"});
  std::int64_t created = 0, altered = 0, errors = 0, deleted = 0;
  std::vector<std::string> line_errors;
  // Noted once per request that finds its company, even if everything in it is then refused.
  booked_in_.push_back(company->name);
  for (const auto& message : data.children("TALLYMESSAGE")) {
    for (const auto& e : message.children()) {
      if (e.type() != pugi::node_element) continue;
      const std::string element = e.name();
      if (element == "VOUCHER") {
        std::string type = Trim(e.attribute("VCHTYPE").value());
        if (type.empty()) type = Text(e.child("VOUCHERTYPENAME"));
        // Actions other than ALTER and DELETE, a blank one too, create a voucher.
        const std::string action = Upper(Trim(e.attribute("ACTION").value()));
        StandinVoucher v{type, Text(e.child("VOUCHERNUMBER")), Text(e.child("DATE"))};
        // A voucher to alter or delete may be named by attributes.
        const std::string tag = Upper(Trim(e.attribute("TAGNAME").value()));
        if (v.number.empty() && (tag == "VOUCHER NUMBER" || tag == "VOUCHERNUMBER"))
          v.number = Trim(e.attribute("TAGVALUE").value());
        if (v.date.empty()) v.date = Trim(e.attribute("DATE").value());
        // The type is compared by its key, number and date exactly. A new voucher is not checked
        // against this, so creating the same one twice books two.
        const auto there = std::find_if(company->vouchers.begin(), company->vouchers.end(), [&](const StandinVoucher& x) {
          return TallyNameKey(x.type) == TallyNameKey(v.type) && x.number == v.number && x.date == v.date;
        });
        // The error ends this voucher alone; the others in the request are still booked, and
        // nothing is taken back.
        if ((action == "ALTER" || action == "DELETE") && there == company->vouchers.end()) {
          ++errors;
          line_errors.push_back("Voucher " + v.number + " of " + v.date + " does not exist!");
          continue;
        }
        // Comes before Refusal, so a deletion needs neither entries that balance nor known
        // ledgers.
        if (action == "DELETE") {
          company->vouchers.erase(there);
          ++deleted;
          continue;
        }
        // Checked against the keys as they stand now, so a ledger created earlier in the same
        // request already counts.
        if (const std::string why = Refusal(*keys, e); !why.empty()) {
          ++errors;
          line_errors.push_back(why);
          continue;
        }
        if (action == "ALTER") {
          *there = Kept(e, v.type);
          ++altered;
        } else {
          company->vouchers.push_back(Kept(e, v.type));
          ++created;
        }
      } else {
        const std::string name = MasterName(e);
        // A master that exists counts as altered although nothing stored changes, since names are
        // all that is kept.
        if (Has(*keys, element, name)) {
          ++altered;
        } else {
          // The list keeps spelling and order for Export, the keys serve the lookup. Both must be
          // added to, or a second import would create the master again.
          company->masters[element].push_back(name);
          (*keys)[element].insert(TallyNameKey(name));
          ++created;
        }
      }
    }
  }
  return ImportAnswer(created, altered, errors, line_errors, deleted);
}

// One name for each import that found its company, in order of arrival.
std::vector<std::string> TallyStandin::BookedIn() const {
  const std::lock_guard lock(mutex_);
  return booked_in_;
}

}  // namespace tally::test
