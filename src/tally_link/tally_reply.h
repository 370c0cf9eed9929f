#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tally_link/http_client.h"

namespace tally {

// What Tally said of an import request. Tally answers an import with a
// RESPONSE element (Tally.ERP 9) or an ENVELOPE whose HEADER holds a STATUS
// and whose BODY/DATA holds an IMPORTRESULT (TallyPrime); either holds the
// counts below and one LINEERROR per object it refused. A request it does
// not understand gets a RESPONSE holding only a sentence ("Unknown Request,
// cannot be processed").
struct TallyReply {
  // The body was a Tally answer: it held a count, a LINEERROR, a STATUS or
  // a RESPONSE sentence. When false, nothing below was found.
  bool understood = false;
  std::int64_t created = 0, altered = 0, deleted = 0, combined = 0, ignored = 0, errors = 0,
               cancelled = 0, exceptions = 0;
  std::string last_voucher_id, last_master_id;  // LASTVCHID, LASTMID; empty when absent
  std::optional<int> status;                    // HEADER/STATUS: 1 done, 0 failed
  std::vector<std::string> line_errors;         // the LINEERROR texts, in order
  std::string sentence;                         // a RESPONSE's own text, when it has one
  std::string excerpt;  // the start of a body that was not understood, for messages
  // Why nothing was taken from the body, said of it ("was cut short after
  // 130 bytes"; see ParseReply); understood is then false.
  std::string fault;

  // Understood, and it reports no error, exception, LINEERROR, failed
  // status or sentence.
  bool accepted() const;
  // Tally's words for a reply that is not accepted (the LINEERROR texts
  // joined by "; ", else the sentence, else the error counts); the counts
  // that are not zero for one that is ("created 1"); for a body that is not
  // understood, that and its start.
  std::string Words() const;
};

// Reads a Tally answer. Never throws: a body that is empty, not XML, cut
// short, nested deeper than Tally nests or not Tally's gives understood
// false, and nothing of it is taken. Tally's habits are taken as they come: character references to control characters (the &#4; before
// a reserved name) and raw control characters are dropped from texts, an
// unescaped "&" is read as itself, and a body in UTF-16 with a byte order
// mark is read as such. Texts are trimmed and given as UTF-8.
TallyReply ReadTallyReply(std::string_view body);

// What the server made of an import request, for the user.
struct ImportVerdict {
  bool accepted = false;  // HTTP 200 and a Tally reply that reports no error
  std::string words;      // TallyReply::Words(), led by "HTTP 500: " for a status other than 200
};
ImportVerdict JudgeImportReply(const HttpReply& reply);

}  // namespace tally
