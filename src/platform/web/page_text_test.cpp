/*
 * Checks the page text helpers with gtest: the message moves to the notices marker, else after a
 * real body tag, else stays ahead; a frame takes a text-only message at its marker; documents are
 * recognised in any letter case; and JSON literals escape what could end a script.
 */
#include "platform/web/page_text.h"

#include <gtest/gtest.h>

namespace web {
namespace {

TEST(PageText, TextAheadMovesIntoThePage) {
  const char* kMsg = "Are you sure?\r\n<P><A HREF=\"x\">Back</A>\r\n";
  static const struct {
    const char* page;
    const char* expected;  // {} stands for the message
    const char* why;
  } cases[] = {
      {"<!DOCTYPE html><html><body><div class=n><!--NOTICES--></div><p>x</body></html>",
       "<!DOCTYPE html><html><body><div class=n>{}<!--NOTICES--></div><p>x</body></html>",
       "at the marker"},
      {"<!doctype html>\n<HTML><BODY class=\"a\">\n<p>x</BODY></HTML>",
       "<!doctype html>\n<HTML><BODY class=\"a\">{}\n<p>x</BODY></HTML>", "after the body tag"},
      {"<!DOCTYPE html><bodyguard><body>x", "<!DOCTYPE html><bodyguard><body>{}x",
       "a longer tag name is not the body"},
      {"<!DOCTYPE html><p>no body", "{}<!DOCTYPE html><p>no body", "no place: ahead"},
      {"id=www|plain text", "{}id=www|plain text", "not a document: ahead"},
  };
  // Each case pairs a page with its expected result, and `why` names the rule that case checks.
  for (const auto& c : cases) {
    std::string expected = c.expected;
    // The single "{}" in the expected text is swapped for the message before comparing.
    expected.replace(expected.find("{}"), 2, kMsg);
    EXPECT_EQ(PlaceTextAhead(kMsg, c.page), expected) << c.why;
  }
  // A page written before this one is no message.
  EXPECT_EQ(PlaceTextAhead("<!DOCTYPE html><body>one", "<!DOCTYPE html><body>two"),
            "<!DOCTYPE html><body>one<!DOCTYPE html><body>two");
  // Empty text ahead returns the page unchanged.
  EXPECT_EQ(PlaceTextAhead("", "<!DOCTYPE html><body>x"), "<!DOCTYPE html><body>x");
}

TEST(PageText, FrameAndDocumentTest) {
  EXPECT_EQ(FrameText("<html><main><!--MESSAGE--></main></html>", "Invalid LoginID.<BR><BR>"),
            "<html><main>Invalid LoginID.<BR><BR></main></html>");
  // A frame without the message marker yields the bare text.
  EXPECT_EQ(FrameText("<html>no marker</html>", "text"), "text");
  EXPECT_TRUE(IsHtmlDocument("\r\n<!DocType html>"));
  EXPECT_TRUE(IsHtmlDocument("<HTML><BODY>"));
  // "<BR>" and "<P>" alone do not make a document.
  EXPECT_FALSE(IsHtmlDocument("Logged out\r\n<BR>\r\n<P>Thank you</P>"));
}

}  // namespace
}  // namespace web

namespace web {
namespace {

TEST(PageText, JsonStringIsSafeInsideAScript) {
  EXPECT_EQ(JsonString("O'Neil \"x\" \\ </script>\n\tä"),
            "\"O'Neil \\\"x\\\" \\\\ \\u003c/script\\u003e\\u000a\\u0009ä\"");
  EXPECT_EQ(JsonString(""), "\"\"");
}

}  // namespace
}  // namespace web
