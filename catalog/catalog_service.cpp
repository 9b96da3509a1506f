#include "catalog/catalog_service.h"

#include "catalog/byte_range.h"
#include "catalog/home_page.h"
#include "catalog/media_types.h"
#include "catalog/search_answer.h"
#include "catalog/track_files.h"
#include "catalog/track_id.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

namespace sonvela::catalog {
namespace {

// Songs stream for minutes and each stream holds a worker, so the pool is
// sized for many players and browsers at once, not for the core count.
constexpr std::size_t kWorkerThreads = 64;
constexpr std::size_t kStreamChunkBytes = 64 * 1024;
constexpr int kAcceptQueueLength = 1024;

// Not "application/json" alone: cpp-httplib would gzip that for clients that
// say they accept gzip, and the Sonvela client reads the body as it comes.
constexpr const char* kJsonType = "application/json; charset=utf-8";

bool is_plain_authority(std::string_view host) {
  if (host.empty() || host.size() > 255) return false;
  return std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_' || c == ':' || c == '[' || c == ']';
  });
}

// "http://host:port" as the client reached us: its Host header when that is
// a plain host name or address, else the address the connection came in on.
std::string base_url_for(const httplib::Request& request) {
  const std::string host = request.get_header_value("Host");
  if (is_plain_authority(host)) return "http://" + host;
  std::string address = request.local_addr;
  if (address.find(':') != std::string::npos) address = "[" + address + "]";
  return "http://" + address + ":" + std::to_string(request.local_port);
}

// The server applies a parsed Range header to every answer on its own, with
// no check against the length; these answers handle ranges themselves, so
// the server's copy is cleared. The request object is the server's own
// non-const one, handed to handlers as const.
void take_over_ranges(const httplib::Request& request) {
  const_cast<httplib::Request&>(request).ranges.clear();
}

const Track* track_for(const Library& library, const httplib::Request& request) {
  const auto id = parse_track_id(request.matches[1].str());
  return id ? library.find(*id) : nullptr;
}

void answer_not_found(httplib::Response& response) {
  response.status = 404;
  response.set_content(error_answer_body(404, "no such song"), kJsonType);
}

void answer_unsatisfiable(httplib::Response& response, const ByteRange& range, std::uint64_t size) {
  response.status = 416;
  response.set_header("Content-Range", content_range_value(range, size));
  response.set_content(error_answer_body(416, "range not satisfiable"), kJsonType);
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

void send_song_file(const Library& library, const Track& track, const httplib::Request& request,
                    httplib::Response& response) {
  const int fd = ::open(library.track_path(track).c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (fd >= 0) ::close(fd);
    answer_not_found(response);
    return;
  }
  const auto size = static_cast<std::uint64_t>(info.st_size);
  const ByteRange range = resolve_byte_range(request.get_header_value("Range"), size);
  response.set_header("Accept-Ranges", "bytes");
  // The song's own file name, so a download is saved under it, not its id.
  response.set_header("Content-Disposition", content_disposition_value(track.file_name));
  if (range.kind == ByteRange::Kind::unsatisfiable) {
    ::close(fd);
    answer_unsatisfiable(response, range, size);
    return;
  }
  if (range.kind == ByteRange::Kind::partial) {
    response.status = 206;
    response.set_header("Content-Range", content_range_value(range, size));
  } else {
    response.status = 200;
  }
  const std::uint64_t base = range.offset;
  response.set_content_provider(
      static_cast<std::size_t>(range.length), std::string(audio_content_type(track.format)),
      [fd, base](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        std::string buffer(std::min(length, kStreamChunkBytes), '\0');
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(base + offset));
        if (n <= 0) return false;  // the file shrank since: end the answer
        return sink.write(buffer.data(), static_cast<std::size_t>(n));
      },
      [fd](bool) { ::close(fd); });
}

void send_cover(const Library& library, const Track& track, const httplib::Request& request,
                httplib::Response& response) {
  const auto picture = load_track_cover(library, track);
  if (!picture || picture->empty()) {
    response.status = 404;
    response.set_content(error_answer_body(404, "this song has no cover"), kJsonType);
    return;
  }
  const std::string type(picture_content_type(*picture));
  const ByteRange range = resolve_byte_range(request.get_header_value("Range"), picture->size());
  response.set_header("Accept-Ranges", "bytes");
  if (range.kind == ByteRange::Kind::unsatisfiable) {
    answer_unsatisfiable(response, range, picture->size());
  } else if (range.kind == ByteRange::Kind::partial) {
    response.status = 206;
    response.set_header("Content-Range", content_range_value(range, picture->size()));
    response.set_content(picture->substr(range.offset, range.length), type);
  } else {
    response.status = 200;
    response.set_content(*picture, type);
  }
}

std::string_view error_text(int status) {
  switch (status) {
    case 400: return "bad request";
    case 404: return "not found";
    case 405: return "method not allowed";
    case 413: return "request body too large";
    case 414: return "request line too long";
    case 416: return "range not satisfiable";
    default: return "request failed";
  }
}

bool is_search_path(const std::string& path) { return path == "/music/so/" || path == "/music/so"; }

std::string query_of(const httplib::Request& request) {
  const size_t question = request.target.find('?');
  return question == std::string::npos ? std::string() : request.target.substr(question + 1);
}

}  // namespace

void install_catalog_service(httplib::Server& server, const LiveLibrary& live) {
  server.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
  server.set_payload_max_length(kMaxRequestBodyBytes);
  // Headers and body go out in separate writes; without this the body waits
  // for the client's delayed acknowledgement (some 40 ms a request).
  server.set_tcp_nodelay(true);

  server.Get("/", [&live](const httplib::Request& request, httplib::Response& response) {
    take_over_ranges(request);
    response.set_content(home_page_html(*live.library(), *live.status(), base_url_for(request)),
                         "text/html; charset=utf-8");
  });

  const auto search = [&live](const httplib::Request& request, httplib::Response& response) {
    take_over_ranges(request);
    const std::shared_ptr<const Library> library = live.library();
    const std::string form = request.method == "POST" ? request.body : query_of(request);
    const SearchAnswer answer = answer_search(*library, form, base_url_for(request));
    response.status = answer.status;
    response.set_content(answer.body, kJsonType);
  };
  server.Post(R"(/music/so/?)", search);
  server.Get(R"(/music/so/?)", search);

  server.Get(R"(/media/([^/]*))", [&live](const httplib::Request& request, httplib::Response& response) {
    take_over_ranges(request);
    const std::shared_ptr<const Library> library = live.library();
    const Track* track = track_for(*library, request);
    if (track == nullptr) return answer_not_found(response);
    send_song_file(*library, *track, request, response);
  });

  server.Get(R"(/cover/([^/]*))", [&live](const httplib::Request& request, httplib::Response& response) {
    take_over_ranges(request);
    const std::shared_ptr<const Library> library = live.library();
    const Track* track = track_for(*library, request);
    if (track == nullptr) return answer_not_found(response);
    send_cover(*library, *track, request, response);
  });

  // Errors the server raises itself (unknown path, oversized body, malformed
  // request) also answer in JSON; the search form's refusals all carry code
  // 400, whatever stage refused them. Returning "unhandled" keeps the server
  // from cutting that body to a requested range.
  server.set_error_handler(httplib::Server::HandlerWithResponse(
      [](const httplib::Request& request, httplib::Response& response) {
        if (response.status == 413 && is_search_path(request.path)) {
          // The server refuses form bodies over 8 KiB before they reach the handler.
          response.status = 400;
          response.set_content(error_answer_body(400, "the form is too long"), kJsonType);
        } else if (response.body.empty()) {
          response.set_content(error_answer_body(response.status, error_text(response.status)), kJsonType);
        }
        return httplib::Server::HandlerResponse::Unhandled;
      }));
}

int bind_catalog_service(httplib::Server& server, const std::string& host, int port) {
  auto listening = std::make_shared<int>(-1);
  server.set_socket_options([listening](int socket) {
    const int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    *listening = socket;
  });
  const int bound = port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, port) ? port : -1);
  if (bound <= 0) return -1;
  // Listening again on a listening socket only changes its queue length.
  ::listen(*listening, kAcceptQueueLength);
  return bound;
}

}  // namespace sonvela::catalog
