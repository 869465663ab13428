// The cheapest possible CGI answer: the yardstick the program is measured
// against. With a number as the query string it answers that many bytes, to
// show what the size of a page alone costs.
#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
  const char* query = std::getenv("QUERY_STRING");
  const long size = query && *query ? std::strtol(query, nullptr, 10) : 2;
  std::string body(size > 0 ? static_cast<size_t>(size) : 0, 'x');
  std::printf("Content-Type: text/html\r\nContent-Length: %zu\r\n\r\n", body.size());
  std::fwrite(body.data(), 1, body.size(), stdout);
  return 0;
}
