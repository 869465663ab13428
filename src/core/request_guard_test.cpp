#include "core/request_guard.h"

#include <gtest/gtest.h>

namespace {

TEST(RequestGuard, WritesOnlyByPostFromThisSite) {
  static const struct {
    const char* method;
    const char* origin;
    const char* fetch_site;
    const char* host;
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
    WriteOrigin r{c.method, c.origin, c.fetch_site, c.host};
    EXPECT_EQ(WriteRefusal(r).empty(), c.allowed)
        << c.method << " origin=" << c.origin << " site=" << c.fetch_site << " host=" << c.host;
  }
}

}  // namespace
