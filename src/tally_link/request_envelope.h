#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace tally {

// The text of a request to Tally, built in memory a line at a time; every
// line of a request ends in CR LF.
class RequestText {
 public:
  void Line(std::string_view text) {
    text_ += text;
    text_ += "\r\n";
  }
  // Text that ends its own lines (a master's text, already in lines).
  void Lines(std::string_view text) { text_ += text; }
  std::string Take() { return std::move(text_); }

 private:
  std::string text_;
};

// The request envelope that carries one master to a Tally server: the pieces
// before and after the master's own text, each ended by CR LF.
std::string RequestEnvelope(std::string_view master_text);

}  // namespace tally
