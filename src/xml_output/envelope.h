#pragma once

#include <string>
#include <string_view>

#include "xml_output/output_file.h"

namespace tally {

// The two lines around every voucher and master of an import file.
inline constexpr std::string_view kMessageOpen = "<TALLYMESSAGE xmlns:UDF=\"TallyUDF\">";
inline constexpr std::string_view kMessageClose = "</TALLYMESSAGE>";

// The file envelope of Master.xml and Transaction.xml: thirteen opening lines,
// the messages, four closing lines.
void WriteEnvelopeOpening(LineSink& out);
void WriteEnvelopeClosing(LineSink& out);

}  // namespace tally
