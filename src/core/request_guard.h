// Rules that decide, before any handler runs, whether a request may change
// data (only a POST sent by a page of this site) and where it came from.
// Free of the engine, so the rules are tested as a table.
#pragma once
#include <string>

// What a write request carries that tells where it came from.
struct WriteOrigin {
  std::string method;          // REQUEST_METHOD, upper case
  std::string origin;          // the Origin header (HTTP_ORIGIN), empty when not sent
  std::string sec_fetch_site;  // Sec-Fetch-Site (HTTP_SEC_FETCH_SITE), empty when not sent
  std::string host;            // the Host header (HTTP_HOST), else SERVER_NAME[:SERVER_PORT]
};

// Empty when the request may change data; otherwise the message that tells
// the person why nothing changed. A write must be a POST; when the browser
// names where the request came from (Origin, Sec-Fetch-Site), that must be
// this site. Browsers that send neither are trusted as before.
std::string WriteRefusal(const WriteOrigin& request);

// True when an Origin value ("http://host[:port]") names the given Host
// header value; letter case and a default port (80 for http, 443 for https)
// do not matter. "null" and malformed values name no site.
bool OriginMatchesHost(const std::string& origin, const std::string& host);

// The address a request came from. remote_addr is the peer of the web
// server (REMOTE_ADDR). When that is one of trusted_proxies (addresses
// separated by commas, blanks ignored), the proxy named the client in
// forwarded_for (X-Forwarded-For, each hop appending the address it was
// reached from): the last address there that is not a trusted proxy, or the
// first one when all are. Otherwise, and without trusted proxies, the header
// is ignored: anyone can send it.
std::string ClientAddress(const std::string& remote_addr, const std::string& forwarded_for,
                          const std::string& trusted_proxies);
