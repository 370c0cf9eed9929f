#include "tally_link/request_envelope.h"

namespace tally {

std::string RequestEnvelope(std::string_view master_text) {
  RequestText r;
  r.Line("<ENVELOPE>");
  r.Line("<HEADER>");
  r.Line("<VERSION>1</VERSION>");
  r.Line("<TALLYREQUEST>Import</TALLYREQUEST>");
  r.Line("<TYPE>Data</TYPE>");
  r.Line("<ID>All Masters</ID>");
  r.Line("</HEADER>");
  r.Line("<BODY>");
  r.Line(
      "<DESC><STATICVARIABLES><SVCURRENTCOMPANY>##SVCurrentCompany</SVCURRENTCOMPANY>"
      "</STATICVARIABLES></DESC><DATA>");
  r.Line("<TALLYMESSAGE>");
  r.Lines(master_text);
  r.Line("</TALLYMESSAGE>");
  r.Line("</DATA>");
  r.Line("</BODY>");
  r.Line("</ENVELOPE>");
  return r.Take();
}

}  // namespace tally
