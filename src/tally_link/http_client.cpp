#include "tally_link/http_client.h"

// What every implementation of HttpClient shares, whatever its library.

namespace tally {

HttpError HttpError::TooLarge(std::size_t limit) {
  return HttpError("Tally's reply is too large (more than " + std::to_string(limit >> 20) +
                       " MB); it was not read",
                   Kind::kTooLarge);
}

}  // namespace tally
