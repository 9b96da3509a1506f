#pragma once
// What the person is told when a search request got no usable answer: one
// sentence naming the service's address and what happened.

#include "text/text.h"
#include "web/transport_error.h"

namespace sonvela::search {

// "The search service at <host> cannot be reached." and its kin, one per
// kind of failure; the empty text for TransportError::none.
Text search_failure_message(const Text& host, web::TransportError error);

// The box it comes in: the stop icon and OK.
inline constexpr int kSearchFailureStyle = 16;

}  // namespace sonvela::search
