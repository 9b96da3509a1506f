#include "catalog/catalog_service.h"

#include "catalog/background_jobs.h"
#include "catalog/byte_range.h"
#include "catalog/catalog_log.h"
#include "catalog/connection_deadlines.h"
#include "catalog/cover_cache.h"
#include "catalog/decimal_number.h"
#include "catalog/form_fields.h"
#include "catalog/home_page.h"
#include "catalog/library_files.h"
#include "catalog/media_types.h"
#include "catalog/remote_catalog.h"
#include "catalog/request_host.h"
#include "catalog/search_answer.h"
#include "catalog/subsonic/subsonic_api.h"
#include "catalog/track_files.h"
#include "catalog/track_id.h"

#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

namespace sonvela::catalog {
namespace {

// Threads, each serving its share of the connections; a search or a cover's
// first scaling holds one of them for a few milliseconds.
constexpr unsigned kServerThreads = 8;
constexpr int kAcceptQueueLength = 1024;
// Threads preparing covers (the cache prepares one at a time; the second
// serves the covers already prepared to those that asked at the same time).
constexpr unsigned kCoverThreads = 2;
// A connection with nothing to read or write for this long is closed, idle
// keep-alive connections included.
constexpr unsigned kIdleSeconds = 5;
// A player that stops reading a song (paused, its buffer full) keeps its
// connection this long.
constexpr unsigned kMediaIdleSeconds = 60;
// Descriptors kept free for the listening socket, the log and the like. Of
// the rest, a quarter is left for the songs being sent; the others may be
// connections. Beyond that a new connection gets a short 503 and is closed
// at once, rather than waiting in the accept queue.
constexpr rlim_t kReservedDescriptors = 64;
constexpr rlim_t kConnectionShareOfFour = 3;
constexpr unsigned kMaxConnections = 65536;
constexpr unsigned kMinConnections = 16;
// Connections held at once while forwarding from a remote server, each with a thread.
constexpr unsigned kMaxForwardingConnections = 256;
constexpr std::string_view kBusyAnswer =
    "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Type: application/json\r\n"
    "Content-Length: 53\r\n\r\n{\"code\":503,\"error\":\"too many connections\",\"data\":[]}";

constexpr const char* kJsonType = "application/json; charset=utf-8";
constexpr std::string_view kSearchPath = "/music/so/";
constexpr std::string_view kMediaPrefix = "/media/";
constexpr std::string_view kCoverPrefix = "/cover/";
constexpr std::string_view kSubsonicPrefix = "/rest/";

// What one request carries between the server's calls.
struct RequestState {
  std::string target;  // as sent: path and query, undecoded
  bool started = false;
  std::optional<std::string> base_url;
  std::string body;  // the first kMaxFormBytes + 1 bytes
  std::uint64_t body_bytes = 0;
  // Set by the background thread that prepared the cover asked for.
  std::optional<CoverCache::Cover> prepared_cover;
};

// The last part of each folder's path, as players show the music folders.
std::vector<std::string> folder_names(const std::vector<std::string>& folders) {
  std::vector<std::string> names;
  for (const std::string& folder : folders) {
    std::string_view name(folder);
    while (name.size() > 1 && name.ends_with('/')) name.remove_suffix(1);
    names.emplace_back(name.substr(name.rfind('/') + 1));
  }
  return names;
}

std::string_view path_of(std::string_view target) { return target.substr(0, target.find('?')); }

std::string_view query_of(std::string_view target) {
  const size_t question = target.find('?');
  return question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
}

int socket_of(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  return info != nullptr ? info->connect_fd : -1;
}

std::optional<std::string_view> header(MHD_Connection* connection, const char* name) {
  const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

std::string_view error_text(int status) {
  switch (status) {
    case 400: return "bad request";
    case 404: return "not found";
    case 405: return "method not allowed";
    case 416: return "range not satisfiable";
    case 421: return "unknown host name; start the catalog with --host-name NAME to answer to it";
    default: return "request failed";
  }
}

// inline; filename="ASCII form"; filename*=UTF-8''percent-encoded (RFC 6266).
std::string content_disposition_value(const std::string& file_name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string ascii, encoded;
  for (const char ch : file_name) {
    const auto c = static_cast<unsigned char>(ch);
    ascii += (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') ? '_' : static_cast<char>(c);
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
    }
  }
  return "inline; filename=\"" + ascii + "\"; filename*=UTF-8''" + encoded;
}

// Hands `response` to the connection with `status` and lets go of it.
MHD_Result queue(MHD_Connection* connection, int status, MHD_Response* response) {
  if (response == nullptr) return MHD_NO;
  const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(status), response);
  MHD_destroy_response(response);
  return queued;
}

MHD_Response* text_response(const std::string& body, const char* type) {
  MHD_Response* response = MHD_create_response_from_buffer(
      body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
  if (response != nullptr) MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type);
  return response;
}

MHD_Result answer_json(MHD_Connection* connection, int status, const std::string& body) {
  return queue(connection, status, text_response(body, kJsonType));
}

MHD_Result answer_error(MHD_Connection* connection, int status, std::string_view message = {}) {
  return answer_json(connection, status,
                     error_answer_body(status, message.empty() ? error_text(status) : message));
}

MHD_Result answer_unsatisfiable(MHD_Connection* connection, std::uint64_t size) {
  MHD_Response* response = text_response(error_answer_body(416, error_text(416)), kJsonType);
  if (response != nullptr) {
    MHD_add_response_header(
        response, MHD_HTTP_HEADER_CONTENT_RANGE,
        content_range_value(ByteRange{ByteRange::Kind::unsatisfiable, 0, 0}, size).c_str());
  }
  return queue(connection, 416, response);
}

// 200 or 206 for `range` of a body of `size` bytes; `response` holds just the range.
MHD_Result answer_range(MHD_Connection* connection, MHD_Response* response, const ByteRange& range,
                        std::uint64_t size) {
  if (response == nullptr) return MHD_NO;
  MHD_add_response_header(response, MHD_HTTP_HEADER_ACCEPT_RANGES, "bytes");
  if (range.kind == ByteRange::Kind::partial) {
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_RANGE,
                            content_range_value(range, size).c_str());
    return queue(connection, 206, response);
  }
  return queue(connection, 200, response);
}

ByteRange requested_range(MHD_Connection* connection, std::uint64_t size) {
  return resolve_byte_range(header(connection, MHD_HTTP_HEADER_RANGE).value_or(""), size);
}

// Raises the soft limit on open files to the hard one: each connection and
// each song being sent takes a descriptor.
rlim_t raise_descriptor_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    ::getrlimit(RLIMIT_NOFILE, &limit);
  }
  return limit.rlim_cur;
}

unsigned connection_limit() {
  const rlim_t descriptors = raise_descriptor_limit();
  const rlim_t usable =
      descriptors > kReservedDescriptors ? (descriptors - kReservedDescriptors) : 0;
  return static_cast<unsigned>(
      std::clamp<rlim_t>(usable / 4 * kConnectionShareOfFour, kMinConnections, kMaxConnections));
}

// Answers a connection over the limit before the server reads from it.
void refuse_busy(int socket) {
  const ssize_t sent =
      ::send(socket, kBusyAnswer.data(), kBusyAnswer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  (void)sent;
  ::shutdown(socket, SHUT_RDWR);
}

// A listening socket on host:port (port 0: any free one), without
// SO_REUSEPORT, with a long accept queue; -1 with `error` set on failure.
int listening_socket(const std::string& host, int port, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int failed = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
      failed != 0) {
    error = ::gai_strerror(failed);
    return -1;
  }
  int listening = -1;
  for (const addrinfo* at = found; at != nullptr && listening < 0; at = at->ai_next) {
    const int fd =
        ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, at->ai_protocol);
    if (fd < 0) continue;
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, at->ai_addr, at->ai_addrlen) == 0 && ::listen(fd, kAcceptQueueLength) == 0) {
      listening = fd;
    } else {
      error = std::strerror(errno);
      ::close(fd);
    }
  }
  ::freeaddrinfo(found);
  return listening;
}

int bound_port(int socket) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in&>(address).sin_port);
  return ntohs(reinterpret_cast<sockaddr_in6&>(address).sin6_port);
}

void release_cover(void* held) { delete static_cast<CoverCache::Cover*>(held); }

// Bytes asked of a forwarded body at a time.
constexpr std::size_t kForwardBlockBytes = 64 << 10;
constexpr int kBadGateway = 502;
constexpr int kGatewayTimeout = 504;

// A remote song or cover on its way to the client; a remote that fails
// mid-way cuts the connection, so the client never takes a short body for a
// whole one.
ssize_t read_forwarded(void* download, std::uint64_t, char* buffer, size_t capacity) {
  auto got = static_cast<bridge::RemoteDownload*>(download)->read(buffer, capacity);
  if (!got.ok()) {
    log_event("a forwarded answer broke off: " + got.error().message);
    return MHD_CONTENT_READER_END_WITH_ERROR;
  }
  if (got.value() == 0) return MHD_CONTENT_READER_END_OF_STREAM;
  return static_cast<ssize_t>(got.value());
}

void release_forwarded(void* download) { delete static_cast<bridge::RemoteDownload*>(download); }

int status_for(const bridge::RemoteError& error) {
  switch (error.failure) {
    case bridge::RemoteFailure::not_found: return 404;
    case bridge::RemoteFailure::timed_out: return kGatewayTimeout;
    default: return kBadGateway;
  }
}

}  // namespace

struct CatalogService::Server {
  Server(const LiveLibrary& live, ServiceSettings settings, RemoteCatalog* remote = nullptr)
      : live_(live),
        remote(remote),
        settings(std::move(settings)),
        files(this->settings.library_folders),
        host(this->settings.host, this->settings.host_names),
        deadlines(this->settings.request_time) {
    if (!this->settings.subsonic.user.empty()) {
      subsonic = std::make_unique<subsonic::SubsonicApi>(
          this->settings.subsonic, files, folder_names(this->settings.library_folders));
    }
  }

  const LiveLibrary& live_;
  RemoteCatalog* const remote;  // set: searches, songs and covers come from there
  const ServiceSettings settings;
  const LibraryFiles files;
  const RequestHost host;
  CoverCache covers;
  BackgroundJobs cover_jobs{kCoverThreads};
  ConnectionDeadlines deadlines;
  std::unique_ptr<subsonic::SubsonicApi> subsonic;  // null: the routes are off
  unsigned connection_limit = kMinConnections;
  std::atomic<unsigned> connections{0};
  MHD_Daemon* daemon = nullptr;

  // The server's callbacks, each with this object as its closure.

  static void* request_started(void* self, const char* target, MHD_Connection*) {
    (void)self;
    auto* state = new RequestState;
    state->target = target != nullptr ? target : "";
    return state;
  }

  static void request_completed(void* self, MHD_Connection* connection, void** request,
                                MHD_RequestTerminationCode) {
    delete static_cast<RequestState*>(*request);
    *request = nullptr;
    static_cast<Server*>(self)->deadlines.expect_request(socket_of(connection));
  }

  static void connection_changed(void* self, MHD_Connection* connection, void**,
                                 MHD_ConnectionNotificationCode code) {
    auto& server = *static_cast<Server*>(self);
    const int socket = socket_of(connection);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      if (++server.connections > server.connection_limit) {
        log_event("refused a connection over the limit");
        refuse_busy(socket);
        return;
      }
      server.deadlines.expect_request(socket);
    } else {
      --server.connections;
      server.deadlines.forget(socket);
    }
  }

  static void server_error(void*, const char* format, va_list arguments) {
    if (!diagnostic_log_enabled()) return;
    char line[512];
    std::vsnprintf(line, sizeof line, format, arguments);
    std::string_view text(line);
    while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    log_event(text);
  }

  static MHD_Result handle(void* self, MHD_Connection* connection, const char*, const char* method,
                           const char*, const char* upload, size_t* upload_size, void** request) {
    auto* state = static_cast<RequestState*>(*request);
    if (state == nullptr) return MHD_NO;
    return static_cast<Server*>(self)->handle(connection, method, upload, upload_size, *state);
  }

  MHD_Result handle(MHD_Connection* connection, std::string_view method, const char* upload,
                    size_t* upload_size, RequestState& state) {
    if (!state.started) {
      state.started = true;
      return begin(connection, method, state);
    }
    if (*upload_size != 0) {
      // Only a search form is kept, and only as much of it as can be accepted.
      state.body_bytes += *upload_size;
      if (state.body.size() <= kMaxFormBytes) {
        state.body.append(upload, std::min(*upload_size, kMaxFormBytes + 1 - state.body.size()));
      }
      *upload_size = 0;
      return MHD_YES;
    }
    deadlines.request_read(socket_of(connection));
    return answer(connection, method, state);
  }

  // The headers are in: refuse what can be refused before any body is read.
  MHD_Result begin(MHD_Connection* connection, std::string_view method, RequestState& state) {
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    ::getsockname(socket_of(connection), reinterpret_cast<sockaddr*>(&local), &length);
    state.base_url = host.base_url(header(connection, MHD_HTTP_HEADER_HOST), local);
    if (!state.base_url) {
      log_event("refused a request for an unknown host name");
      return answer_error(connection, 421);
    }
    if (method == MHD_HTTP_METHOD_POST) {
      const auto declared = header(connection, MHD_HTTP_HEADER_CONTENT_LENGTH);
      const auto length = declared ? read_saturating_decimal(*declared) : std::nullopt;
      if (length && *length > kMaxRequestBodyBytes) {
        return answer_error(connection, 400, "the form is too long");
      }
    }
    return MHD_YES;
  }

  // The library a request is answered from; taken once per request.
  std::shared_ptr<const Library> current_library() const { return live_.library(); }

  MHD_Result answer(MHD_Connection* connection, std::string_view method, RequestState& state) {
    const std::shared_ptr<const Library> snapshot = current_library();
    const Library& library = *snapshot;
    const std::string_view path = path_of(state.target);
    const bool reading = method == MHD_HTTP_METHOD_GET || method == MHD_HTTP_METHOD_HEAD;
    const bool search =
        path == kSearchPath || path == kSearchPath.substr(0, kSearchPath.size() - 1);
    const bool rest = path.starts_with(kSubsonicPrefix);
    if (!reading && !((search || rest) && method == MHD_HTTP_METHOD_POST))
      return answer_error(connection, 405);
    if (remote != nullptr) return answer_from_remote(connection, method, state, path, search);
    if (search) return answer_search_form(connection, method, state, library);
    if (rest) {
      return answer_subsonic(connection, method, state, snapshot,
                             path.substr(kSubsonicPrefix.size()));
    }
    if (path == "/") {
      return queue(connection, 200,
                   text_response(home_page_html(library, *live_.status(), *state.base_url),
                                 "text/html; charset=utf-8"));
    }
    if (path.starts_with(kMediaPrefix))
      return answer_media(connection, library, path.substr(kMediaPrefix.size()));
    if (path.starts_with(kCoverPrefix)) {
      return answer_cover(connection, library, path.substr(kCoverPrefix.size()), state);
    }
    return answer_error(connection, 404);
  }

  // The search form's text, or nullopt when the posted form is too long.
  static std::optional<std::string_view> search_form(std::string_view method,
                                                     const RequestState& state) {
    if (method != MHD_HTTP_METHOD_POST) return query_of(state.target);
    if (state.body.size() > kMaxFormBytes || state.body_bytes > kMaxFormBytes) return std::nullopt;
    return std::string_view(state.body);
  }

  MHD_Result answer_search_form(MHD_Connection* connection, std::string_view method,
                                const RequestState& state, const Library& library) {
    const auto form = search_form(method, state);
    if (!form) return answer_error(connection, 400, "the form is too long");
    const SearchAnswer found = answer_search(library, files, *form, *state.base_url);
    return answer_json(connection, found.status, found.body);
  }

  // The bridge: searches, songs and covers of the remote server.
  MHD_Result answer_from_remote(MHD_Connection* connection, std::string_view method,
                                const RequestState& state, std::string_view path, bool search) {
    if (path == "/") {
      return queue(
          connection, 200,
          text_response(bridge_home_page_html(*state.base_url), "text/html; charset=utf-8"));
    }
    if (search) {
      const auto form = search_form(method, state);
      if (!form) return answer_error(connection, 400, "the form is too long");
      const SearchAnswer found = remote->answer_search(*form, *state.base_url);
      return answer_json(connection, found.status, found.body);
    }
    const bool media = path.starts_with(kMediaPrefix);
    if (!media && !path.starts_with(kCoverPrefix)) return answer_error(connection, 404);
    const auto id =
        remote_id_from_link(path.substr(media ? kMediaPrefix.size() : kCoverPrefix.size()));
    if (!id) return answer_error(connection, 404, media ? "no such song" : "no such cover");
    const std::string range(header(connection, MHD_HTTP_HEADER_RANGE).value_or(""));
    auto opened = media ? remote->remote().stream(*id, range)
                        : remote->remote().cover_art(*id, kCoverSide, range);
    if (!opened.ok()) {
      log_event("the music server did not give a " + std::string(media ? "song" : "cover") + ": " +
                opened.error().message);
      return answer_error(connection, status_for(opened.error()));
    }
    return forward(connection, std::move(opened.value()), media);
  }

  // Sends a remote answer on: its status, the headers that describe the
  // body, then the body as it arrives.
  static MHD_Result forward(MHD_Connection* connection,
                            std::unique_ptr<bridge::RemoteDownload> download, bool media) {
    const int status = download->status();
    const bridge::DownloadHeaders headers = download->headers();
    bridge::RemoteDownload* body = download.release();
    MHD_Response* response = MHD_create_response_from_callback(
        headers.content_length.value_or(MHD_SIZE_UNKNOWN), kForwardBlockBytes, read_forwarded, body,
        release_forwarded);
    if (response == nullptr) {
      release_forwarded(body);
      return answer_error(connection, 500);
    }
    const auto add = [response](const char* name, const std::string& value) {
      if (!value.empty()) MHD_add_response_header(response, name, value.c_str());
    };
    add(MHD_HTTP_HEADER_CONTENT_TYPE, headers.content_type);
    add(MHD_HTTP_HEADER_CONTENT_RANGE, headers.content_range);
    add(MHD_HTTP_HEADER_ACCEPT_RANGES, headers.accept_ranges);
    if (media) {
      MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT, kMediaIdleSeconds);
    }
    return queue(connection, status, response);
  }

  // The Subsonic API's answers; songs and covers go out as the service's own do.
  MHD_Result answer_subsonic(MHD_Connection* connection, std::string_view method,
                             RequestState& state, const std::shared_ptr<const Library>& library,
                             std::string_view name) {
    if (subsonic == nullptr) return answer_error(connection, 404);
    const bool post = method == MHD_HTTP_METHOD_POST;
    if (post && (state.body.size() > kMaxFormBytes || state.body_bytes > kMaxFormBytes)) {
      return answer_error(connection, 400, "the form is too long");
    }
    FormParse form = parse_form_fields(query_of(state.target));
    if (form.ok && post) {
      FormParse body = parse_form_fields(state.body);
      form.ok = body.ok;
      form.error = body.error;
      for (FormField& field : body.fields) form.fields.push_back(std::move(field));
    }
    if (!form.ok) return answer_error(connection, 400, form.error);
    const subsonic::SubsonicReply reply = subsonic->answer(name, form.fields, library);
    switch (reply.kind) {
      case subsonic::SubsonicReply::Kind::song:
        return send_track(connection, *library, *reply.track);
      case subsonic::SubsonicReply::Kind::cover:
        return answer_track_cover(connection, *library, *reply.track, reply.cover_side, state);
      case subsonic::SubsonicReply::Kind::unknown_method:
      case subsonic::SubsonicReply::Kind::answer: break;
    }
    const int status = reply.kind == subsonic::SubsonicReply::Kind::answer ? 200 : 404;
    return queue(connection, status,
                 text_response(reply.body, std::string(reply.content_type).c_str()));
  }

  static const Track* track_for(const Library& library, std::string_view id_text) {
    const auto id = parse_track_id(id_text);
    return id ? library.find(*id) : nullptr;
  }

  MHD_Result answer_media(MHD_Connection* connection, const Library& library,
                          std::string_view id_text) {
    const Track* track = track_for(library, id_text);
    if (track == nullptr) return answer_error(connection, 404, "no such song");
    return send_track(connection, library, *track);
  }

  MHD_Result send_track(MHD_Connection* connection, const Library& library, const Track& track) {
    auto song = open_track_file(files, library, track);
    if (!song) return answer_error(connection, 404, "no such song");
    const auto size = static_cast<std::uint64_t>(song->info.st_size);
    const ByteRange range = requested_range(connection, size);
    if (range.kind == ByteRange::Kind::unsatisfiable) return answer_unsatisfiable(connection, size);
    // The server sends straight from the file (sendfile) and closes it when done.
    MHD_Response* response =
        MHD_create_response_from_fd_at_offset64(range.length, song->handle.get(), range.offset);
    if (response == nullptr) return answer_error(connection, 500);
    song->handle.release();
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE,
                            std::string(audio_content_type(track.format)).c_str());
    // The song's own file name, so a download is saved under it, not its id.
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_DISPOSITION,
                            content_disposition_value(track.file_name).c_str());
    MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT, kMediaIdleSeconds);
    return answer_range(connection, response, range, size);
  }

  // A cover already prepared is answered at once. Otherwise the connection
  // is suspended while a background thread prepares it, and the server asks
  // again when it is resumed, finding the result in the request's state.
  MHD_Result answer_cover(MHD_Connection* connection, const Library& library,
                          std::string_view id_text, RequestState& state) {
    if (state.prepared_cover) return send_cover(connection, *state.prepared_cover);
    const Track* track = track_for(library, id_text);
    if (track == nullptr) return answer_error(connection, 404, "no such song");
    return answer_track_cover(connection, library, *track, kCoverSide, state);
  }

  // The track's cover at most `side` pixels on its longest side.
  MHD_Result answer_track_cover(MHD_Connection* connection, const Library& library,
                                const Track& track, int side, RequestState& state) {
    if (state.prepared_cover) return send_cover(connection, *state.prepared_cover);
    auto sources =
        std::make_shared<std::vector<CoverFile>>(open_track_covers(files, library, track));
    for (const CoverFile& source : *sources) {
      const auto known = covers.find(CoverCache::key_for(source.file.info, source.embedded, side));
      if (!known) return prepare_cover_later(connection, std::move(sources), side, state);
      if (*known) return send_cover(connection, *known);
    }
    return send_cover(connection, nullptr);
  }

  MHD_Result prepare_cover_later(MHD_Connection* connection,
                                 std::shared_ptr<std::vector<CoverFile>> sources, int side,
                                 RequestState& state) {
    MHD_suspend_connection(connection);
    cover_jobs.submit(
        [this, connection, sources = std::move(sources), side, &state](bool cancelled) {
          CoverCache::Cover found;
          for (const CoverFile& source : *sources) {
            if (cancelled) break;
            found = covers.get(CoverCache::key_for(source.file.info, source.embedded, side),
                               [&source, side] {
                                 const auto bytes = read_cover_bytes(source);
                                 return bytes ? prepare_cover(*bytes, side) : std::nullopt;
                               });
            if (found) break;
          }
          state.prepared_cover = std::move(found);
          MHD_resume_connection(connection);
        });
    return MHD_YES;
  }

  static MHD_Result send_cover(MHD_Connection* connection, const CoverCache::Cover& cover) {
    if (!cover) return answer_error(connection, 404, "this song has no cover");
    const std::uint64_t size = cover->bytes.size();
    const ByteRange range = requested_range(connection, size);
    if (range.kind == ByteRange::Kind::unsatisfiable) return answer_unsatisfiable(connection, size);
    // The answer shares the cached bytes and keeps them alive until it is sent.
    auto* held = new CoverCache::Cover(cover);
    MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
        range.length, const_cast<char*>(cover->bytes.data() + range.offset), release_cover, held);
    if (response == nullptr) {
      delete held;
      return answer_error(connection, 500);
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE,
                            std::string(cover->type).c_str());
    return answer_range(connection, response, range, size);
  }
};

CatalogService::CatalogService(const LiveLibrary& live, ServiceSettings settings)
    : server_(std::make_unique<Server>(live, std::move(settings))) {}

CatalogService::CatalogService(const Library& library, ServiceSettings settings)
    : own_live_(std::make_unique<LiveLibrary>(
          std::shared_ptr<const Library>(&library, [](const Library*) {}))),
      server_(std::make_unique<Server>(*own_live_, std::move(settings))) {}

CatalogService::CatalogService(RemoteCatalog& remote, ServiceSettings settings)
    : own_live_(std::make_unique<LiveLibrary>()),
      server_(std::make_unique<Server>(*own_live_, std::move(settings), &remote)) {}

CatalogService::~CatalogService() { stop(); }

int CatalogService::start(std::string* error) {
  std::string why;
  const int listening = listening_socket(server_->settings.host, server_->settings.port, why);
  if (listening < 0) {
    if (error != nullptr) *error = why;
    return -1;
  }
  const int port = bound_port(listening);
  // A client that goes away mid-answer must not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  Server* self = server_.get();
  self->connection_limit =
      self->settings.max_connections > 0 ? self->settings.max_connections : connection_limit();
  // Answers forwarded from a remote server wait for it, so each connection
  // gets a thread of its own there (local answers never wait that way), and
  // threads are dearer than sockets.
  const bool forwarding = self->remote != nullptr;
  if (forwarding) {
    self->connection_limit = std::min(self->connection_limit, kMaxForwardingConnections);
  }
  // The server's own limit is a last resort above ours: past it, it stops accepting.
  const unsigned server_limit =
      self->connection_limit + self->connection_limit / 4 + kMinConnections;
  const unsigned flags =
      (forwarding ? MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD
                  : MHD_USE_EPOLL_INTERNAL_THREAD | MHD_USE_TURBO | MHD_ALLOW_SUSPEND_RESUME) |
      MHD_USE_ERROR_LOG;
  self->daemon = MHD_start_daemon(
      flags, 0, nullptr, nullptr, &Server::handle, self,
      // The logger first, so even the server's complaints about later options go through it.
      MHD_OPTION_EXTERNAL_LOGGER, &Server::server_error, self, MHD_OPTION_LISTEN_SOCKET, listening,
      MHD_OPTION_THREAD_POOL_SIZE, forwarding ? 0u : kServerThreads, MHD_OPTION_CONNECTION_LIMIT,
      server_limit, MHD_OPTION_CONNECTION_TIMEOUT, kIdleSeconds, MHD_OPTION_URI_LOG_CALLBACK,
      &Server::request_started, self, MHD_OPTION_NOTIFY_COMPLETED, &Server::request_completed, self,
      MHD_OPTION_NOTIFY_CONNECTION, &Server::connection_changed, self, MHD_OPTION_END);
  if (self->daemon == nullptr) {
    ::close(listening);
    if (error != nullptr) *error = "the HTTP server did not start";
    return -1;
  }
  return port;
}

void CatalogService::stop() {
  // Every suspended connection is resumed before the server goes.
  server_->cover_jobs.stop();
  if (server_->daemon != nullptr) {
    MHD_stop_daemon(server_->daemon);
    server_->daemon = nullptr;
  }
}

}  // namespace sonvela::catalog
