#include "tally_link/request_envelope.h"

namespace tally {

std::string RequestEnvelope(std::string_view master_text) {
  std::string r;
  const auto piece = [&r](std::string_view text) {
    r += text;
    r += "\r\n";
  };
  piece("<ENVELOPE>");
  piece("<HEADER>");
  piece("<VERSION>1</VERSION>");
  piece("<TALLYREQUEST>Import</TALLYREQUEST>");
  piece("<TYPE>Data</TYPE>");
  piece("<ID>All Masters</ID>");
  piece("</HEADER>");
  piece("<BODY>");
  piece("<DESC><STATICVARIABLES><SVCURRENTCOMPANY>##SVCurrentCompany</SVCURRENTCOMPANY>"
        "</STATICVARIABLES></DESC><DATA>");
  piece("<TALLYMESSAGE>");
  r += master_text;
  piece("</TALLYMESSAGE>");
  piece("</DATA>");
  piece("</BODY>");
  piece("</ENVELOPE>");
  return r;
}

}  // namespace tally
