/*
 * Builds a request as text: the constructor opens the envelope up to BODY, lines follow, and
 * Finish closes it and moves the text out, so it is called last and once.
 */
#include "tally_link/request_envelope.h"

#include <utility>

namespace tally {

TallyRequest::TallyRequest(std::string_view tally_request, std::string_view type, std::string_view id) {
  Line("<ENVELOPE>");
  Line("<HEADER>");
  Line("<VERSION>1</VERSION>");
  Line("<TALLYREQUEST>" + std::string(tally_request) + "</TALLYREQUEST>");
  Line("<TYPE>" + std::string(type) + "</TYPE>");
  Line("<ID>" + std::string(id) + "</ID>");
  Line("</HEADER>");
  Line("<BODY>");
}

std::string TallyRequest::Finish() {
  Line("</BODY>");
  Line("</ENVELOPE>");
  return std::move(text_);
}

std::string RequestEnvelope(std::string_view master_text) {
  TallyRequest r("Import", "Data", "All Masters");
  r.Line(
      "<DESC><STATICVARIABLES><SVCURRENTCOMPANY>##SVCurrentCompany</SVCURRENTCOMPANY>"
      "</STATICVARIABLES></DESC><DATA>");
  r.Line("<TALLYMESSAGE>");
  // Lines adds no CR LF: a text that lacks its last one would share that line with the closing
  // tag.
  r.Lines(master_text);
  r.Line("</TALLYMESSAGE>");
  r.Line("</DATA>");
  return r.Finish();
}

}  // namespace tally
