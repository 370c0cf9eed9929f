#pragma once

#include <string>
#include <string_view>

namespace tally {

// The text of a request to Tally, built in memory a line at a time: every
// request's envelope is one HEADER (VERSION 1, what is asked, of which type
// and ID) and one BODY around the lines given. Every line of a request ends
// in CR LF.
class TallyRequest {
 public:
  // Opens the envelope, up to its <BODY>: ("Export", "Collection", "...").
  TallyRequest(std::string_view tally_request, std::string_view type, std::string_view id);
  void Line(std::string_view text) {
    text_ += text;
    text_ += "\r\n";
  }
  // Text that ends its own lines (a master's text, already in lines).
  void Lines(std::string_view text) { text_ += text; }
  // Closes the BODY and the envelope, and gives the request.
  std::string Finish();

 private:
  std::string text_;
};

// The request envelope that carries one master to a Tally server: the pieces
// before and after the master's own text, each ended by CR LF.
std::string RequestEnvelope(std::string_view master_text);

}  // namespace tally
