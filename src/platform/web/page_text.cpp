// This file implements the placement of text written outside a template.
#include "platform/web/page_text.h"

#include "platform/sys/text.h"

namespace web {

namespace {

// Position of the needle in the text, ASCII letters compared in one case.
size_t FindNoCase(std::string_view text, std::string_view needle, size_t from = 0) {
  // An empty needle matches at `from` whenever `from` is within the text, since the loop's first
  // substring compares equal.
  if (needle.size() > text.size()) return std::string_view::npos;
  for (size_t i = from; i + needle.size() <= text.size(); ++i)
    if (sys::EqualsNoCase(text.substr(i, needle.size()), needle)) return i;
  return std::string_view::npos;
}

}  // namespace

bool IsHtmlDocument(std::string_view text) {
  return FindNoCase(text, "<!doctype") != std::string_view::npos ||
         FindNoCase(text, "<html") != std::string_view::npos;
}

std::string PlaceTextAhead(const std::string& ahead, const std::string& page) {
  if (ahead.empty()) return page;
  // Text ahead that is itself a document, or a page that is none, is concatenated in order, so two
  // written pages stay one after the other.
  if (IsHtmlDocument(ahead) || !IsHtmlDocument(page)) return ahead + page;
  // The notices marker takes precedence over the body tag; the text goes in front of the marker,
  // which stays in the page.
  size_t at = page.find(kNoticesMarker);
  if (at == std::string::npos) {
    // Right after "<body ...>"; "<bodyx" is no body tag.
    for (size_t b = FindNoCase(page, "<body"); b != std::string::npos;
         b = FindNoCase(page, "<body", b + 1)) {
      // The character after "<body" must end the tag name: for "<bodyguard>" it is 'g', so the
      // search resumes at b + 1; at the page's end '\0' rejects it.
      const char next = b + 5 < page.size() ? page[b + 5] : '\0';
      if (next != '>' && next != ' ' && next != '\t' && next != '\r' && next != '\n') continue;
      // The text goes after the tag's closing '>', keeping attributes such as class="a"; an
      // unclosed tag stops the search and leaves `at` unset.
      const size_t end = page.find('>', b);
      if (end != std::string::npos) at = end + 1;
      break;
    }
  }
  if (at == std::string::npos) return ahead + page;
  std::string out;
  out.reserve(page.size() + ahead.size());
  out.append(page, 0, at).append(ahead).append(page, at, std::string::npos);
  return out;
}

std::string FrameText(std::string_view frame, const std::string& text) {
  const size_t at = frame.find(kMessageMarker);
  if (at == std::string_view::npos) return text;
  std::string out;
  out.reserve(frame.size() + text.size());
  out.append(frame.substr(0, at))
      .append(text)
      .append(frame.substr(at + sizeof(kMessageMarker) - 1));
  return out;
}

}  // namespace web

namespace web {

void AppendJsonString(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

std::string JsonString(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  AppendJsonString(out, text);
  return out;
}

}  // namespace web
