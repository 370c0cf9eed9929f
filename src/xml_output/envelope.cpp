#include "xml_output/envelope.h"

namespace tally {

void WriteEnvelopeOpening(LineSink& out) {
  out.WriteLine("<ENVELOPE>");
  out.WriteLine("<HEADER>");
  out.WriteLine("<TALLYREQUEST>Import Data</TALLYREQUEST>");
  out.WriteLine("</HEADER>");
  out.WriteLine("<BODY>");
  out.WriteLine("<IMPORTDATA>");
  out.WriteLine("<REQUESTDESC>");
  out.WriteLine("<REPORTNAME>All Masters</REPORTNAME>");
  out.WriteLine("<STATICVARIABLES>");
  out.WriteLine("<SVCURRENTCOMPANY>##</SVCURRENTCOMPANY>");
  out.WriteLine("</STATICVARIABLES>");
  out.WriteLine("</REQUESTDESC>");
  out.WriteLine("<REQUESTDATA>");
}

void WriteEnvelopeClosing(LineSink& out) {
  out.WriteLine("</REQUESTDATA>");
  out.WriteLine("</IMPORTDATA>");
  out.WriteLine("</BODY>");
  out.WriteLine("</ENVELOPE>");
}

}  // namespace tally
