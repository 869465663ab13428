// Where text written outside a page template ends up: messages written
// ahead of a page are moved into it, so the page keeps its doctype first
// (standards mode) and shows them where its template says; a response that
// is only text is framed as a page.
#pragma once
#include <string>
#include <string_view>

namespace web {

// The marker a template places where messages written ahead of it go.
inline constexpr char kNoticesMarker[] = "<!--NOTICES-->";
// The marker of a frame page where a text-only response goes.
inline constexpr char kMessageMarker[] = "<!--MESSAGE-->";

// True when the text holds an HTML document: "<!DOCTYPE" or "<html" in any
// letter case.
bool IsHtmlDocument(std::string_view text);

// The page with the text written ahead of it moved inside: in place of the
// notices marker, else right after the <body> tag. When the page is no HTML
// document, has no place for it, or the text ahead is itself a document,
// the result is ahead + page as written.
std::string PlaceTextAhead(const std::string& ahead, const std::string& page);

// The frame with its message marker replaced by the text; the text as it is
// when the frame has no marker.
std::string FrameText(std::string_view frame, const std::string& text);

}  // namespace web

namespace web {

// The text as a JSON string literal (with its quotes) that may stand inside
// a <script> element: quotes, backslashes, control characters and < > &
// are escaped.
std::string JsonString(std::string_view text);
// The same literal appended to out.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace web
