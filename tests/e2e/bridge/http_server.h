// A minimal HTTP/1.1 server on plain sockets (loopback.h) for the browser-test bridge: loopback only,
// one thread per connection, one request per connection (the answer closes it).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace tolvaris::e2e {

struct HttpRequest {
  std::string method;
  std::string path;                            // without the query
  std::map<std::string, std::string> query;    // decoded
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  std::string header(const std::string& lower_name) const;
  // The value of one cookie of the Cookie header, or "".
  std::string cookie(const std::string& name) const;
};

struct HttpResponse {
  int status = 200;
  std::string content_type = "text/plain; charset=utf-8";
  std::map<std::string, std::string> headers;
  std::string body;
};

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

class HttpServer {
 public:
  // Binds 127.0.0.1 on a port chosen by the system; throws std::runtime_error on failure.
  HttpServer();
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  // Accepts connections until the process ends; each request is answered by `handler` on its
  // own thread, so a long-poll never holds up other requests.
  [[noreturn]] void serve(HttpHandler handler);

 private:
  std::intptr_t socket_ = -1;
  std::uint16_t port_ = 0;
};

// "%41" and "+" decoding of a query component.
std::string url_decode(const std::string& s);

}  // namespace tolvaris::e2e
