/*
 * Talks to one remote Subsonic server. method_url builds every request URL from the normalized
 * base address, the current sign-in way and the parameters. call reads a whole JSON answer; when a
 * token is refused it retries with the password and switches the shared sign-in state for later
 * calls. download opens a stream or cover and reads the body only when the status or content type
 * points to an error document. The atomics sign_in_, open_subsonic_ and lyrics_by_id_missing_ keep
 * what earlier answers showed, for later calls.
 */
#include "catalog/bridge/subsonic_remote.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include <curl/curl.h>

#include "catalog/catalog_log.h"

namespace sonvela::catalog::bridge {
namespace {

using nlohmann::json;

// The API level asked for: token sign-in needs 1.13.0 or later.
constexpr char kApiVersion[] = "1.16.1";
// The missing-parameter error, which servers without token sign-in give for
// a request that has no password; 41 says tokens are not taken for this user.
constexpr int kMissingParameter = 10;
constexpr int kTokenNotSupported = 41;
// An API answer past 8 MiB fails as too_large; an error document sent instead of media is read
// only up to 64 KiB.
constexpr std::size_t kLargestApiAnswer = 8 * 1024 * 1024;
constexpr std::size_t kLargestErrorAnswer = 64 * 1024;
constexpr int kLargestSongCount = 500;
constexpr int kHttpOk = 200;
constexpr int kHttpPartial = 206;
constexpr int kHttpRangeNotSatisfiable = 416;
constexpr int kHttpNotFound = 404;

// Case-insensitive prefix check with a boundary: 'Application/JSON; charset=utf-8' matches
// 'application/json', but 'application/jsonp' does not. The type passed in must be lower case.
bool starts_with_type(std::string_view content_type, std::string_view type) {
  if (content_type.size() < type.size()) return false;
  for (std::size_t i = 0; i < type.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(content_type[i])) != type[i]) return false;
  }
  return content_type.size() == type.size() || content_type[type.size()] == ';' ||
         content_type[type.size()] == ' ';
}

// Error answers of stream and getCoverArt come as JSON or XML documents; a
// login page of a proxy in front of the server comes as HTML.
bool is_document_type(std::string_view content_type) {
  return starts_with_type(content_type, "application/json") ||
         starts_with_type(content_type, "text/xml") ||
         starts_with_type(content_type, "application/xml") ||
         starts_with_type(content_type, "text/html");
}

// Owns a libcurl URL handle for one parse; part gives nullopt for any piece the address lacks.
struct CurlUrl {
  CURLU* handle = curl_url();
  ~CurlUrl() { curl_url_cleanup(handle); }
  std::optional<std::string> part(CURLUPart which) const {
    char* value = nullptr;
    if (curl_url_get(handle, which, &value, 0) != CURLUE_OK || !value) return std::nullopt;
    std::string text(value);
    curl_free(value);
    return text;
  }
};

}  // namespace

SubsonicRemote::SubsonicRemote(RemoteServer server) : server_(std::move(server)) {
  auto base = normalized_base_url(server_.url);
  if (!base) throw std::invalid_argument("not an http(s) address of a Subsonic server");
  base_url_ = *base;
}

SubsonicRemote::~SubsonicRemote() = default;

std::optional<std::string> SubsonicRemote::normalized_base_url(std::string_view url) {
  std::string text(url);
  if (text.empty() || text.find_first_of(" \t\r\n") != std::string::npos) return std::nullopt;
  CurlUrl parsed;
  if (!parsed.handle || curl_url_set(parsed.handle, CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  auto scheme = parsed.part(CURLUPART_SCHEME);
  if (!scheme || (*scheme != "http" && *scheme != "https")) return std::nullopt;
  if (!parsed.part(CURLUPART_HOST)) return std::nullopt;
  // User, password, query or fragment in the address are refused, because method_url appends its
  // own path, '?' and credentials after the base.
  if (parsed.part(CURLUPART_USER) || parsed.part(CURLUPART_PASSWORD) ||
      parsed.part(CURLUPART_QUERY) || parsed.part(CURLUPART_FRAGMENT)) {
    return std::nullopt;
  }
  auto whole = parsed.part(CURLUPART_URL);
  if (!whole) return std::nullopt;
  while (!whole->empty() && whole->back() == '/') whole->pop_back();
  return whole;
}

SignIn SubsonicRemote::sign_in() const {
  // Unknown and token both sign in with a token; only a learned fallback uses the password.
  return sign_in_.load() == SignInState::password ? SignIn::password : SignIn::token;
}

bool SubsonicRemote::signs_in_with_password() const {
  return sign_in_.load() == SignInState::password;
}

void SubsonicRemote::fall_back_to_password() {
  // exchange makes the switch and its notice happen once, even when several calls fall back at the
  // same time.
  if (sign_in_.exchange(SignInState::password) == SignInState::password) return;
  constexpr std::string_view kNotice =
      "remote server refused token sign-in; sending the password hex-encoded instead";
  if (server_.notice) {
    server_.notice(kNotice);
  } else {
    log_event(kNotice);
  }
}

std::string SubsonicRemote::method_url(std::string_view method, std::string_view parameters,
                                       SignIn way) const {
  std::string url = base_url_;
  // credential_query draws a new salt for each URL, so each call carries its own token.
  url.append("/rest/").append(method).append(".view?");
  url += credential_query(way, server_.user, server_.password);
  url.append("&v=").append(kApiVersion);
  url.append("&c=").append(query_escape(server_.client_name));
  url.append("&f=json");
  if (!parameters.empty()) url.append("&").append(parameters);
  return url;
}

RemoteResult<json> SubsonicRemote::call_as(std::string_view method, std::string_view parameters,
                                           SignIn way) {
  const RemoteTimeouts& timeouts = server_.timeouts;
  // api_call bounds the whole transfer, body included, not only the wait for headers.
  auto opened = open_download(method_url(method, parameters, way), {}, timeouts, timeouts.api_call,
                              transfers_);
  if (!opened.ok()) return opened.error();
  RemoteDownload& answer = *opened.value();
  auto body = answer.read_all(kLargestApiAnswer);
  if (!body.ok()) return body.error();
  // Servers answer an unknown method with 404, some with an error document.
  if (answer.status() == kHttpNotFound) {
    return RemoteError{RemoteFailure::http_status, kHttpNotFound,
                       "remote server does not know " + std::string(method)};
  }
  auto read = read_subsonic_answer(body.value());
  // A body that is no Subsonic answer, under a status other than 200, is reported by that status.
  // A Subsonic error document keeps its own error whatever the status.
  if (!read.ok() && read.error().failure == RemoteFailure::not_subsonic &&
      answer.status() != kHttpOk) {
    return RemoteError{RemoteFailure::http_status, answer.status(),
                       "remote server answered HTTP " + std::to_string(answer.status())};
  }
  return read;
}

RemoteResult<json> SubsonicRemote::call(std::string_view method, std::string_view parameters) {
  SignIn way = sign_in();
  auto answer = call_as(method, parameters, way);
  if (way == SignIn::token) {
    int code = answer.ok() ? 0 : answer.error().code;
    // Codes 10 and 41 count only from a Subsonic answer, because for http_status the code field
    // holds the HTTP status.
    bool token_refused = !answer.ok() && answer.error().failure != RemoteFailure::http_status &&
                         (code == kMissingParameter || code == kTokenNotSupported);
    if (token_refused) {
      // The retry goes out with the password right away, before the shared state changes.
      auto retry = call_as(method, parameters, SignIn::password);
      // Refused again for a missing parameter: the call itself lacked one.
      if (retry.ok() || retry.error().code != kMissingParameter) fall_back_to_password();
      return retry;
    }
    if (answer.ok()) {
      // compare_exchange only moves unknown to token, so a password fallback made meanwhile by
      // another call is not undone.
      auto unknown = SignInState::unknown;
      sign_in_.compare_exchange_strong(unknown, SignInState::token);
    }
  }
  return answer;
}

RemoteResult<bool> SubsonicRemote::ping() {
  auto answer = call("ping", {});
  if (!answer.ok()) return answer.error();
  // The ping answer tells whether the server announces OpenSubsonic, which lyrics uses to choose
  // getLyricsBySongId.
  open_subsonic_ = is_open_subsonic(answer.value());
  return true;
}

RemoteResult<bool> SubsonicRemote::ensure_sign_in_known() {
  // Once token or password is known, no ping is sent. The first download pings first, so a token
  // refusal is learned from an API answer.
  if (sign_in_.load() != SignInState::unknown) return true;
  return ping();
}

RemoteResult<std::vector<RemoteSong>> SubsonicRemote::search3(std::string_view query,
                                                              int song_count, int song_offset) {
  // song_count 1000 becomes 500 and -3 becomes 0, and a negative offset becomes 0. artistCount and
  // albumCount of 0 ask for songs only.
  song_count = std::clamp(song_count, 0, kLargestSongCount);
  song_offset = std::max(song_offset, 0);
  std::string parameters =
      "query=" + query_escape(query) + "&songCount=" + std::to_string(song_count) +
      "&songOffset=" + std::to_string(song_offset) + "&artistCount=0&albumCount=0";
  auto answer = call("search3", parameters);
  if (!answer.ok()) return answer.error();
  open_subsonic_ = is_open_subsonic(answer.value());
  return songs_of_search3(answer.value());
}

RemoteResult<std::optional<std::string>> SubsonicRemote::lyrics(const RemoteSong& song) {
  if (open_subsonic_.load() && !lyrics_by_id_missing_.load()) {
    auto answer = call("getLyricsBySongId", "id=" + query_escape(song.id));
    if (answer.ok()) return lyrics_of_structured(answer.value());
    RemoteFailure failure = answer.error().failure;
    // When the server is unreachable or slow, trying getLyrics next would only wait again, so the
    // error is returned.
    if (failure == RemoteFailure::timed_out || failure == RemoteFailure::unreachable) {
      return answer.error();
    }
    // A server calling itself OpenSubsonic without the lyrics extension.
    if (failure == RemoteFailure::http_status && answer.error().code == kHttpNotFound) {
      lyrics_by_id_missing_ = true;
    }
  }
  // Without a title getLyrics has nothing to match, so the result is no lyrics and no call is
  // made.
  if (song.title.empty()) return std::optional<std::string>();
  auto answer = call("getLyrics",
                     "artist=" + query_escape(song.artist) + "&title=" + query_escape(song.title));
  if (!answer.ok()) return answer.error();
  return lyrics_of_plain(answer.value());
}

RemoteResult<std::unique_ptr<RemoteDownload>> SubsonicRemote::download(std::string_view method,
                                                                       std::string_view parameters,
                                                                       std::string_view range) {
  // The sign-in way is settled before the media URL is built, because download does not retry with
  // the password as call does.
  auto known = ensure_sign_in_known();
  if (!known.ok()) return known.error();
  auto opened = open_download(method_url(method, parameters, sign_in()), range, server_.timeouts,
                              std::nullopt, transfers_);
  if (!opened.ok()) return opened;
  RemoteDownload& answer = *opened.value();
  int status = answer.status();
  // passes marks the statuses whose body may be media: 200, 206 and 416.
  bool passes = status == kHttpOk || status == kHttpPartial || status == kHttpRangeNotSatisfiable;
  // A 416's body is the server's own page about the range, not an error answer.
  if (status == kHttpRangeNotSatisfiable) return opened;
  if (status == kHttpPartial && !partial_answer_agrees(answer.headers())) {
    return RemoteError{RemoteFailure::broken_body, status,
                       "remote partial answer does not match its Content-Range"};
  }
  // A passing status with a media type is handed back unread, for the caller to forward.
  if (passes && !is_document_type(answer.headers().content_type)) return opened;

  // Any other answer is read up to 64 KiB. A Subsonic error in it wins over the HTTP status; a
  // body that is too large or not Subsonic falls through to the status checks.
  auto body = answer.read_all(kLargestErrorAnswer);
  if (body.ok()) {
    auto read = read_subsonic_answer(body.value());
    if (!read.ok() && read.error().failure != RemoteFailure::not_subsonic) return read.error();
  }
  if (status == kHttpNotFound) {
    return RemoteError{RemoteFailure::not_found, status, "remote server answered HTTP 404"};
  }
  // A 200 or 206 whose body is a document, such as a proxy's login page, is not media.
  if (passes) {
    return RemoteError{RemoteFailure::not_subsonic, status,
                       "remote server answered a document instead of media"};
  }
  return RemoteError{RemoteFailure::http_status, status,
                     "remote server answered HTTP " + std::to_string(status)};
}

RemoteResult<std::unique_ptr<RemoteDownload>> SubsonicRemote::stream(std::string_view id,
                                                                     std::string_view range) {
  return download("stream", "id=" + query_escape(id), range);
}

RemoteResult<std::unique_ptr<RemoteDownload>> SubsonicRemote::cover_art(std::string_view id,
                                                                        int size,
                                                                        std::string_view range) {
  std::string parameters = "id=" + query_escape(id);
  // A size of 0 or less leaves the size parameter out.
  if (size > 0) parameters += "&size=" + std::to_string(size);
  return download("getCoverArt", parameters, range);
}

}  // namespace sonvela::catalog::bridge
