#include "player/cover_picture.h"

#include <algorithm>

#include "web/curl_request_object.h"
#include "web/web_request.h"

namespace sonvela::player {

Bytes fetch_cover_picture(const Text& url, std::chrono::milliseconds deadline) {
  if (url.empty()) return {};
  auto object = web::CurlRequestObject::create();
  if (!object) return {};
  // One byte over the cap tells a picture that is too large from one that fits.
  object->set_max_body_bytes(kCoverMaxBytes + 1);
  object->set_total_timeout(deadline);
  int status = 0;
  web::WebRequestParams params;
  params.url = url;
  params.status = &status;
  // Each phase gets the whole deadline too (whole seconds, at least one).
  params.timeout_seconds =
      static_cast<int>(std::max<long long>(1, (deadline.count() + 999) / 1000));
  params.request_object = object.get();
  Bytes body = web::web_request(params);
  if (status < 200 || status >= 300 || body.size() > kCoverMaxBytes) return {};
  return body;
}

}  // namespace sonvela::player
