/*
 * Checks the request-guard rules as tables: which combinations of method, Origin, Sec-Fetch-Site
 * and Host may change data, and which address ClientAddress picks for given peers, forwarded
 * headers and trusted proxy lists. Each row carries its own expectation, and its values are
 * printed when it fails.
 */
#include "core/request_guard.h"

#include <gtest/gtest.h>

namespace {

// The Origin rows cover letter case, the default port of each scheme, a look-alike host suffix,
// wrong ports, the "null" origin and a user part; any Sec-Fetch-Site other than same-origin is
// refused even when the Origin matches.
TEST(RequestGuard, WritesOnlyByPostFromThisSite) {
  static const struct {
    const char* method;
    const char* origin;
    const char* fetch_site;
    const char* host;
    // True when WriteRefusal returns an empty message.
    bool allowed;
  } cases[] = {
      {"POST", "", "", "example.org", true},  // an old browser names nothing
      {"POST", "http://example.org", "same-origin", "example.org", true},
      {"POST", "https://Example.ORG", "", "example.org", true},
      {"POST", "http://example.org:8080", "", "example.org:8080", true},
      {"POST", "http://example.org", "", "example.org:80", true},
      {"POST", "https://example.org:443", "", "example.org", true},
      {"GET", "", "", "example.org", false},
      {"HEAD", "", "", "example.org", false},
      {"PUT", "", "", "example.org", false},
      {"POST", "http://evil.test", "", "example.org", false},
      {"POST", "http://example.org.evil.test", "", "example.org", false},
      {"POST", "http://example.org:8081", "", "example.org:8080", false},
      {"POST", "https://example.org:80", "", "example.org", false},
      {"POST", "null", "", "example.org", false},
      {"POST", "http://user@example.org", "", "example.org", false},
      {"POST", "", "cross-site", "example.org", false},
      {"POST", "", "same-site", "example.org", false},
      {"POST", "http://example.org", "cross-site", "example.org", false},
      {"POST", "http://example.org", "", "", false},  // no Host to compare with
  };
  for (const auto& c : cases) {
    // The fields follow WriteOrigin's order: method, origin, sec_fetch_site, host.
    WriteOrigin r{c.method, c.origin, c.fetch_site, c.host};
    EXPECT_EQ(WriteRefusal(r).empty(), c.allowed)
        << c.method << " origin=" << c.origin << " site=" << c.fetch_site << " host=" << c.host;
  }
}

TEST(RequestGuard, ClientAddress) {
  const struct {
    const char* name;
    const char* remote;
    const char* forwarded;
    const char* trusted;
    // The address ClientAddress is expected to return for the row.
    const char* client;
  } cases[] = {
      {"no proxies named: the header is ignored", "10.0.0.9", "1.2.3.4", "", "10.0.0.9"},
      {"a peer that is no trusted proxy sends it", "10.0.0.9", "1.2.3.4", "10.0.0.1",
       "10.0.0.9"},
      {"from a trusted proxy", "10.0.0.1", "1.2.3.4", "10.0.0.1", "1.2.3.4"},
      {"the last address not a proxy, not what the client wrote", "10.0.0.1",
       "6.6.6.6, 1.2.3.4", "10.0.0.1", "1.2.3.4"},
      {"through two proxies", "10.0.0.2", "6.6.6.6,1.2.3.4, 10.0.0.1", "10.0.0.1, 10.0.0.2",
       "1.2.3.4"},
      {"all hops proxies: the first", "10.0.0.2", "10.0.0.1", "10.0.0.1,10.0.0.2", "10.0.0.1"},
      {"a trusted proxy without the header", "10.0.0.1", "", "10.0.0.1", "10.0.0.1"},
      {"empty items", "10.0.0.1", " , 1.2.3.4 ,,", ",10.0.0.1,", "1.2.3.4"},
      {"IPv6", "::1", "2001:db8::7", "::1", "2001:db8::7"},
      {"a near match is no proxy", "10.0.0.10", "1.2.3.4", "10.0.0.1", "10.0.0.10"},
  };
  // The row's name is printed on failure to show which rule broke.
  for (const auto& c : cases)
    EXPECT_EQ(ClientAddress(c.remote, c.forwarded, c.trusted), c.client) << c.name;
}

}  // namespace
