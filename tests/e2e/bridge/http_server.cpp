// Loopback HTTP server of the test bridge.
#include "http_server.h"

#include <cctype>
#include <stdexcept>
#include <thread>

#include "loopback.h"

namespace tolvaris::e2e {

namespace {

constexpr std::size_t MAX_HEAD = 64 * 1024;
constexpr std::size_t MAX_BODY = 64 * 1024 * 1024;

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(const std::string& s) {
  std::size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  std::size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

// Owns one accepted socket.
class Connection {
 public:
  explicit Connection(loopback::Socket s) : socket_(s) {}
  ~Connection() { loopback::close_socket(socket_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool read_request(HttpRequest& req, int& error_status) {
    std::string buf;
    std::size_t head_end;
    while ((head_end = buf.find("\r\n\r\n")) == std::string::npos) {
      if (buf.size() > MAX_HEAD) {
        error_status = 413;
        return false;
      }
      if (!fill(buf)) return false;
    }
    std::string head = buf.substr(0, head_end);
    std::string rest = buf.substr(head_end + 4);

    std::size_t line_end = head.find("\r\n");
    std::string request_line = head.substr(0, line_end);
    std::size_t sp1 = request_line.find(' ');
    std::size_t sp2 = request_line.find(' ', sp1 == std::string::npos ? 0 : sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos) {
      error_status = 400;
      return false;
    }
    req.method = request_line.substr(0, sp1);
    std::string target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
    std::size_t q = target.find('?');
    req.path = target.substr(0, q);
    if (q != std::string::npos) parse_query(target.substr(q + 1), req.query);

    std::size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
    while (pos < head.size()) {
      std::size_t e = head.find("\r\n", pos);
      if (e == std::string::npos) e = head.size();
      std::string line = head.substr(pos, e - pos);
      std::size_t colon = line.find(':');
      if (colon != std::string::npos) {
        req.headers[lower(trim(line.substr(0, colon)))] = trim(line.substr(colon + 1));
      }
      pos = e + 2;
    }

    std::size_t length = 0;
    std::string cl = req.header("content-length");
    if (!cl.empty()) {
      try {
        length = std::stoull(cl);
      } catch (...) {
        error_status = 400;
        return false;
      }
    }
    if (length > MAX_BODY) {
      error_status = 413;
      return false;
    }
    while (rest.size() < length) {
      if (!fill(rest)) return false;
    }
    req.body = rest.substr(0, length);
    return true;
  }

  void write_response(const HttpResponse& res) {
    std::string out = "HTTP/1.1 " + std::to_string(res.status) + " " + reason(res.status) + "\r\n";
    out += "Content-Type: " + res.content_type + "\r\n";
    out += "Content-Length: " + std::to_string(res.body.size()) + "\r\n";
    out += "Cache-Control: no-store\r\nConnection: close\r\n";
    for (const auto& [k, v] : res.headers) out += k + ": " + v + "\r\n";
    out += "\r\n";
    out += res.body;
    std::size_t sent = 0;
    while (sent < out.size()) {
      const long n = loopback::send_some(socket_, out.data() + sent, out.size() - sent);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }

 private:
  bool fill(std::string& buf) {
    char chunk[16 * 1024];
    const long n = loopback::receive(socket_, chunk, sizeof chunk);
    if (n <= 0) return false;
    buf.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  static void parse_query(const std::string& q, std::map<std::string, std::string>& out) {
    std::size_t pos = 0;
    while (pos <= q.size()) {
      std::size_t amp = q.find('&', pos);
      if (amp == std::string::npos) amp = q.size();
      std::string part = q.substr(pos, amp - pos);
      std::size_t eq = part.find('=');
      if (!part.empty()) {
        out[url_decode(part.substr(0, eq))] =
            eq == std::string::npos ? "" : url_decode(part.substr(eq + 1));
      }
      pos = amp + 1;
    }
  }

  loopback::Socket socket_;
};

void handle(loopback::Socket s, const HttpHandler& handler) {
  Connection conn(s);
  HttpRequest req;
  int error_status = 0;
  if (!conn.read_request(req, error_status)) {
    if (error_status != 0) {
      HttpResponse res;
      res.status = error_status;
      conn.write_response(res);
    }
    return;
  }
  HttpResponse res;
  try {
    res = handler(req);
  } catch (const std::exception& e) {
    res = HttpResponse{};
    res.status = 500;
    res.body = e.what();
  }
  conn.write_response(res);
}

}  // namespace

std::string HttpRequest::header(const std::string& lower_name) const {
  auto it = headers.find(lower_name);
  return it == headers.end() ? "" : it->second;
}

std::string HttpRequest::cookie(const std::string& name) const {
  std::string all = header("cookie");
  std::size_t pos = 0;
  while (pos < all.size()) {
    std::size_t semi = all.find(';', pos);
    if (semi == std::string::npos) semi = all.size();
    std::string part = trim(all.substr(pos, semi - pos));
    std::size_t eq = part.find('=');
    if (eq != std::string::npos && part.substr(0, eq) == name) return part.substr(eq + 1);
    pos = semi + 1;
  }
  return "";
}

std::string url_decode(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out.push_back(' ');
    } else if (s[i] == '%' && i + 2 < s.size() &&
               std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

HttpServer::HttpServer() {
  const loopback::Listener l = loopback::listen_on_loopback();
  socket_ = l.socket;
  port_ = l.port;
}

HttpServer::~HttpServer() { loopback::close_socket(socket_); }

void HttpServer::serve(HttpHandler handler) {
  for (;;) {
    const loopback::Socket c = loopback::accept_one(socket_);
    if (c == loopback::NO_SOCKET) continue;
    std::thread([c, &handler] { handle(c, handler); }).detach();
  }
}

}  // namespace tolvaris::e2e
