#include "search/search_request.h"

#include <string>

namespace sonvela::search {

Text search_endpoint_url(const Text& host) { return "http://" + host + "/music/so/"; }

Text search_header_template(const Text& host) {
  Text t = "POST /music/so/ HTTP/1.1\r\n";
  t += "Host: " + host + "\r\n";
  t += "Connection: keep-alive\r\n";
  t += "Content-Length: 42\r\n";
  t += "Accept: application/json, text/javascript, */*; q=0.01\r\n";
  t += "Origin: http://" + host + "\r\n";
  t += "X-Requested-With: XMLHttpRequest\r\n";
  t += "User-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
       "Chrome/55.0.2883.87 Safari/537.36\r\n";
  t += "Content-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n";
  t += "Referer: " + search_endpoint_url(host) + "\r\n";
  t += "Accept-Encoding: gzip, deflate\r\n";
  t += "Accept-Language: zh-CN,zh;q=0.8";
  return t;
}

Text search_form_body(const Text& encoded_keyword, const Text& platform_code, int page_number) {
  return "input=" + encoded_keyword + "&filter=name&type=" + platform_code +
         "&page=" + Text(std::to_string(page_number));
}

Text response_text(const Bytes& body) { return Text::from_bytes(body); }

}  // namespace sonvela::search
