#pragma once

#include <string>
#include <string_view>

namespace tally {

// The request envelope that carries one master to a Tally server: the pieces
// before and after the master's own text, each ended by CR LF.
std::string RequestEnvelope(std::string_view master_text);

}  // namespace tally
