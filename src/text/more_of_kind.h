#pragma once

#include <cstddef>
#include <string>

namespace tally {

// How many problems of one kind a report keeps whole, the check's and the
// runs' alike; of the rest it keeps the count.
inline constexpr std::size_t kProblemsKept = 20;

// What a report says after the problems of a kind it kept: "and 143298
// more of this kind". The one wording of it, for every report.
inline std::string MoreOfKind(std::size_t more) { return "and " + std::to_string(more) + " more of this kind"; }

}  // namespace tally
