#pragma once
// A client of a remote Subsonic / OpenSubsonic server (Navidrome, supysonic,
// ...), for serving the search protocol from an existing music server: search
// songs, fetch their lyrics as LRC text, and pull streams and covers with the
// asker's Range passed through.
//
// Sign-in is by token and salt. A server that refuses the token with the
// missing-parameter error (older servers only take the password) gets the
// password, hex-encoded, from then on; that is told once through the notice.
// The password never appears in a notice, a log line or an error message.
//
// Every call has a deadline (RemoteTimeouts); a remote that stalls, answers
// HTML or garbage JSON, or lies about lengths gives a RemoteError. All members
// may be called from many threads at once.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/bridge/remote_answer.h"
#include "catalog/bridge/remote_auth.h"
#include "catalog/bridge/remote_download.h"
#include "catalog/bridge/remote_result.h"
#include "catalog/bridge/remote_timeouts.h"

namespace sonvela::catalog::bridge {

struct RemoteServer {
  // "http://host:port", with or without a path prefix ("https://host/music").
  std::string url;
  std::string user;
  std::string password;
  // The c parameter: how the remote names this client.
  std::string client_name = "sonvela";
  RemoteTimeouts timeouts;
  // Receives the one-line notice of the password fallback; when empty the
  // line goes to the catalog's diagnostic log.
  std::function<void(std::string_view)> notice;
};

class SubsonicRemote {
 public:
  // `server.url` must pass normalized_base_url (std::invalid_argument if not).
  explicit SubsonicRemote(RemoteServer server);
  ~SubsonicRemote();
  SubsonicRemote(const SubsonicRemote&) = delete;
  SubsonicRemote& operator=(const SubsonicRemote&) = delete;

  // The URL every API path is appended to (no trailing slash), or nullopt
  // when `url` is not http(s)://host[:port][/path] without user info, query
  // or fragment.
  static std::optional<std::string> normalized_base_url(std::string_view url);

  // Checks the address and the credentials.
  RemoteResult<bool> ping();

  // Songs matching `query`: search3 with songCount and songOffset as given,
  // the count cut to 0..500 and a negative offset taken as 0 (no artists or
  // albums asked for). An empty query is sent as it is.
  RemoteResult<std::vector<RemoteSong>> search3(std::string_view query, int song_count,
                                                int song_offset);

  // The song's lyrics as LRC text (CR LF line ends): the structured lyrics of
  // an OpenSubsonic server (getLyricsBySongId), else getLyrics by artist and
  // title; nullopt when the server has none.
  RemoteResult<std::optional<std::string>> lyrics(const RemoteSong& song);

  // The song's file (stream) or a cover of at most `size` pixels (0: as
  // stored), `range` being the asker's Range header or empty. The answer's
  // status is 200, 206 or 416 (with its headers); a server's error answer,
  // another status or a missing id is a RemoteError. To forward one, answer
  // with its status and headers, then send what `read` gives until it gives
  // 0; an error from `read` means the remote failed mid-way: cut the
  // connection rather than end the answer as if it were whole.
  RemoteResult<std::unique_ptr<RemoteDownload>> stream(std::string_view id, std::string_view range);
  RemoteResult<std::unique_ptr<RemoteDownload>> cover_art(std::string_view id, int size,
                                                          std::string_view range);

  // True once the server refused token sign-in and the password is sent.
  bool signs_in_with_password() const;

 private:
  enum class SignInState { unknown, token, password };

  std::string method_url(std::string_view method, std::string_view parameters, SignIn way) const;
  RemoteResult<nlohmann::json> call(std::string_view method, std::string_view parameters);
  RemoteResult<bool> ensure_sign_in_known();
  RemoteResult<nlohmann::json> call_as(std::string_view method, std::string_view parameters,
                                       SignIn way);
  RemoteResult<std::unique_ptr<RemoteDownload>> download(std::string_view method,
                                                         std::string_view parameters,
                                                         std::string_view range);
  void fall_back_to_password();
  SignIn sign_in() const;

  RemoteServer server_;
  std::string base_url_;
  std::atomic<SignInState> sign_in_{SignInState::unknown};
  std::atomic<bool> open_subsonic_{false};
  std::atomic<bool> lyrics_by_id_missing_{false};
  std::shared_ptr<TransferPool> transfers_ = std::make_shared<TransferPool>();
};

}  // namespace sonvela::catalog::bridge
