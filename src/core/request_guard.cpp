// This file implements the write rules of request_guard.h.
#include "core/request_guard.h"

#include <vector>

#include "platform/sys/text.h"
#include "util/util.h"

namespace {

// The non-empty items of a comma-separated list, blanks around them removed.
std::vector<std::string> ListItems(const std::string& list) {
  std::vector<std::string> items;
  size_t from = 0;
  while (from <= list.size()) {
    size_t comma = list.find(',', from);
    if (comma == std::string::npos) comma = list.size();
    const std::string item = sys::Trim(list.substr(from, comma - from));
    if (!item.empty()) items.push_back(item);
    from = comma + 1;
  }
  return items;
}

// "host:80" -> "host" for http, "host:443" -> "host" for https.
std::string WithoutDefaultPort(const std::string& host, const std::string& scheme) {
  const std::string port = scheme == "https" ? ":443" : ":80";
  if (host.size() > port.size() && host.compare(host.size() - port.size(), port.size(), port) == 0)
    return host.substr(0, host.size() - port.size());
  return host;
}

}  // namespace

bool OriginMatchesHost(const std::string& origin, const std::string& host) {
  const size_t sep = origin.find("://");
  // "null" and any other value without a scheme separator fail here, as does a request with no
  // Host to compare with.
  if (sep == std::string::npos || host.empty()) return false;
  const std::string scheme = LowerCase(origin.substr(0, sep));
  if (scheme != "http" && scheme != "https") return false;
  std::string authority = origin.substr(sep + 3);
  // An Origin has no path; a trailing '/' is tolerated.
  if (!authority.empty() && authority.back() == '/') authority.pop_back();
  if (authority.empty() || authority.find_first_of("/?#@ ") != std::string::npos) return false;
  return WithoutDefaultPort(LowerCase(authority), scheme) ==
         WithoutDefaultPort(LowerCase(host), scheme);
}

std::string WriteRefusal(const WriteOrigin& request) {
  if (request.method != "POST")
    return "Nothing was changed: changes are accepted only when sent by this site's own forms "
           "(POST). Open the page and use its buttons.<BR><BR>";
  const std::string site = LowerCase(request.sec_fetch_site);
  // Only "same-origin" passes, so "same-site" and "cross-site" are both refused; a missing header
  // passes.
  const bool foreign_fetch = !site.empty() && site != "same-origin";
  const bool foreign_origin =
      !request.origin.empty() && !OriginMatchesHost(request.origin, request.host);
  if (foreign_fetch || foreign_origin)
    return "Nothing was changed: the request came from another site.<BR><BR>";
  return std::string();
}

std::string ClientAddress(const std::string& remote_addr, const std::string& forwarded_for,
                          const std::string& trusted_proxies) {
  const std::vector<std::string> proxies = ListItems(trusted_proxies);
  auto trusted = [&](const std::string& address) {
    for (const std::string& p : proxies)
      if (p == address) return true;
    return false;
  };
  if (!trusted(remote_addr)) return remote_addr;
  const std::vector<std::string> hops = ListItems(forwarded_for);
  for (auto hop = hops.rbegin(); hop != hops.rend(); ++hop)
    if (!trusted(*hop)) return *hop;
  return hops.empty() ? remote_addr : hops.front();
}
