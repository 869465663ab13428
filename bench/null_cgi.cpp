// The cheapest possible CGI answer: the yardstick the program is measured against.
#include <cstdio>

int main() {
  static const char kOut[] =
      "Content-Type: text/html\r\nContent-Length: 2\r\n\r\nok";
  fwrite(kOut, 1, sizeof kOut - 1, stdout);
  return 0;
}
