/*
 * Tests the web layer end to end: Request parsing through Make and FromCgi, Response
 * serialisation, the Engine's event run and error page, and file-based sessions. Most tests build
 * requests in memory with Request::Make, so they need no CGI environment. The FromCgi test sets
 * real environment variables, points stdin at a file, and unsets the variables at the end. TempDir
 * gives each test a scratch directory, removed with its contents on destruction. Engine and
 * Session tests check what lands on disk (log file, saved uploads, session files) as well as the
 * output text.
 */
#include "platform/web/request.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "platform/sys/datetime.h"
#include "platform/sys/errors.h"
#include "platform/sys/files.h"
#include "platform/web/engine.h"
#include "platform/web/response.h"
#include "platform/web/session.h"

namespace web {
namespace {

// A fresh directory under /tmp, removed with its files at the end.
struct TempDir {
  std::string path;
  // mkdtemp replaces the six X's in place, so the template must be a writable local array. The
  // result is copied into `path` before the array goes out of scope.
  TempDir() {
    char tmpl[] = "/tmp/web_test_XXXXXX";
    path = mkdtemp(tmpl);
  }
  // The path is wrapped in single quotes so the shell sees it as one word.
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string File(const std::string& name) const { return path + "/" + name; }
};

const char kForm[] = "application/x-www-form-urlencoded";

// Incomplete or non-hex escapes ("%4", "%zz1", a trailing "%") pass through unchanged instead of
// failing. "%2B" yields a literal plus, while a bare '+' becomes a blank.
TEST(RequestTest, UrlDecodeEncode) {
  static const struct {
    const char* in;
    const char* out;
  } decode[] = {
      {"a+b", "a b"}, {"%41%62", "Ab"}, {"%e2%82%AC", "\xE2\x82\xAC"},
      {"%4", "%4"},   {"%zz1", "%zz1"}, {"100%", "100%"},
      {"%2B", "+"},   {"", ""},
  };
  for (const auto& c : decode) EXPECT_EQ(c.out, UrlDecode(c.in)) << "decode: " << c.in;

  // Encoding writes a blank as %20, not '+', keeps '~', and escapes '+', '=', '&' and '%' with
  // upper-case hex.
  EXPECT_EQ("a%20b%2Bc%3D%26%25~", UrlEncode("a b+c=&%~"));
  // Control bytes, CR LF and the empty string must all survive encode then decode.
  for (const char* s : {"john doe", "a+b=c;d", "\xE2\x82\xAC\r\n\x01", ""})
    EXPECT_EQ(s, UrlDecode(UrlEncode(s))) << "round trip: " << s;
}

// The five HTML-special characters are escaped; bytes above 127 pass unchanged.
TEST(RequestTest, HtmlEscape) {
  EXPECT_EQ("&lt;a href=&quot;x&quot;&gt;O&#39;Neil &amp; co&lt;/a&gt;",
            HtmlEscape("<a href=\"x\">O'Neil & co</a>"));
  EXPECT_EQ("plain \xC3\xA9", HtmlEscape("plain \xC3\xA9"));
}

// The query string holds 5 fields (Page, Both, Q, Empty, Flag) and the body 6 (Both, Tabbed,
// Blank, Utf, Dup, Dup). "Flag" has no '=' at all.
TEST(RequestTest, FormValue) {
  Request r = Request::Make("POST", "Page=TSheet&Both=query&Q=+q+&Empty=&Flag", kForm,
                            "Both=body&Tabbed=%09v%0D%0A&Blank=+++&Utf=%C3%A9&Dup=1&Dup=2");
  static const struct {
    const char* name;
    const char* expect;
  } cases[] = {
      {"Page", "TSheet"}, {"page", "TSheet"}, {"PAGE", "TSheet"},
      {"Both", "body"},  // the posted form wins over the query string
      {"Q", "q"},         {"Tabbed", "v"},    {"Utf", "\xC3\xA9"},
      {"Empty", "def"},   {"Blank", "def"},   {"Flag", "def"},
      {"Missing", "def"}, {"Dup", "1"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expect, r.FormValue(c.name, "def")) << c.name;

  // A field counts as present even with an empty value or no '='.
  EXPECT_TRUE(r.HasField("empty"));
  EXPECT_TRUE(r.HasField("Flag"));
  EXPECT_FALSE(r.HasField("Missing"));
  // RawField keeps the decoded blanks that FormValue trims, and "q" matches "Q" regardless of
  // case.
  EXPECT_EQ("   ", r.RawField("Blank"));
  EXPECT_EQ(" q ", r.RawField("q"));
  // 5 query fields plus 6 body fields give 11; duplicates are all kept. Index 5 is therefore the
  // first body field.
  ASSERT_EQ(11u, r.fields().size());
  EXPECT_EQ("Page", r.fields()[0].first);  // query string first
  EXPECT_EQ("Both", r.fields()[5].first);
  EXPECT_EQ("body", r.fields()[5].second);
}

// Only POST and PUT with a form content type get their body parsed into fields. Method and type
// are matched without regard to case, and parameters such as charset are ignored.
TEST(RequestTest, BodyOnlyForPostAndPut) {
  static const struct {
    const char* method;
    const char* type;
    bool parsed;
  } cases[] = {
      {"POST", kForm, true},
      {"PUT", kForm, true},
      {"post", "Application/X-WWW-Form-Urlencoded; charset=UTF-8", true},
      {"GET", kForm, false},
      {"POST", "text/plain", false},
      {"POST", "", false},
  };
  for (const auto& c : cases) {
    Request r = Request::Make(c.method, "", c.type, "a=1");
    EXPECT_EQ(c.parsed ? "1" : "", r.FormValue("a", "")) << c.method << " " << c.type;
  }
  for (const char* bad : {"TRACE", "OPTIONS", "PATCH"})
    EXPECT_THROW(Request::Make(bad, "", "", ""), std::runtime_error) << bad;
  // An empty method counts as GET, and a lower-case method is stored upper-cased.
  EXPECT_EQ("GET", Request::Make("", "", "", "").method());
  EXPECT_EQ("DELETE", Request::Make("delete", "", "", "").method());
  // A body that is no form is kept as sent, a form's is not.
  EXPECT_EQ("{\"a\": 1}", Request::Make("PUT", "", "application/json", "{\"a\": 1}").body());
  EXPECT_EQ("", Request::Make("POST", "", kForm, "a=1").body());
}

TEST(RequestTest, Multipart) {
  TempDir dir;
  // The explicit length keeps the NUL byte and the bytes after it in the string. It also includes
  // a line that starts with "--" but is not the boundary; all of it must come back unchanged as
  // the file's content.
  const std::string file_bytes("line1\r\n--not-the-boundary\r\n\0bin\xff", 36);
  const std::string body =
      "preamble\r\n"
      "--XyZ\r\n"
      "Content-Disposition: form-data; name=\"Page\"\r\n"
      "\r\n"
      " dmclients \r\n"
      "--XyZ\r\n"
      "Content-Disposition: form-data; name=\"upload\"; filename=\"C:\\\\tmp\\\\../a "
      "\\\"b\\\".csv\"\r\n"
      "Content-Type: text/csv\r\n"
      "\r\n" +
      file_bytes +
      "\r\n"
      "--XyZ\r\n"
      "Content-Disposition: form-data; name=\"none\"; filename=\"\"\r\n"
      "Content-Type: application/octet-stream\r\n"
      "\r\n"
      "\r\n"
      "--XyZ\r\n"
      "Content-Disposition: form-data; name=\"multi\"\r\n"
      "\r\n"
      "a\r\nb\r\n"
      "--XyZ--\r\n"
      "epilogue";
  // The boundary is quoted in the content type. The preamble before the first delimiter and the
  // epilogue after the closing one are ignored.
  Request r = Request::Make("POST", "Page=query", "multipart/form-data; boundary=\"XyZ\"", body);
  // The body's " dmclients " beats the query string's Page=query and is trimmed.
  EXPECT_EQ("dmclients", r.FormValue("Page", ""));
  // CR LF inside a part's value is kept; only the CR LF just before the next delimiter is dropped.
  EXPECT_EQ("a\r\nb", r.RawField("multi"));
  EXPECT_TRUE(r.HasField("none"));
  // A file part is also a field whose value is the file name. Backslash escapes in the quoted
  // filename are undone, but the path parts are kept as sent.
  EXPECT_EQ("C:\\tmp\\../a \"b\".csv", r.FormValue("upload", ""));
  // The part with an empty filename is a field only, so exactly one file is collected.
  ASSERT_EQ(1u, r.files().size());
  const UploadedFile& f = r.files()[0];
  EXPECT_EQ("upload", f.field_name);
  EXPECT_EQ("C:\\tmp\\../a \"b\".csv", f.file_name);
  EXPECT_EQ("text/csv", f.content_type);
  EXPECT_EQ(file_bytes, f.content);
}

// Every part is a file part, so the file count equals the part count. Exactly kMaxParts parts are
// accepted, and one more throws RequestTooLarge.
TEST(RequestTest, MultipartPartsAreLimited) {
  auto body = [](int parts) {
    std::string b;
    for (int i = 0; i < parts; ++i)
      b += "--b\r\nContent-Disposition: form-data; name=\"f" + std::to_string(i) +
           "\"; filename=\"x\"\r\n\r\nx\r\n";
    return b + "--b--\r\n";
  };
  EXPECT_EQ(Request::Make("POST", "", "multipart/form-data; boundary=b", body(Request::kMaxParts))
                .files()
                .size(),
            static_cast<size_t>(Request::kMaxParts));
  EXPECT_THROW(
      Request::Make("POST", "", "multipart/form-data; boundary=b", body(Request::kMaxParts + 1)),
      RequestTooLarge);
}

// The bodies are rejected for, in turn: a missing boundary parameter, no delimiter at all, a part
// that is never closed, part headers that never end, and a lone delimiter with nothing after it.
TEST(RequestTest, MalformedMultipartIsRejected) {
  static const struct {
    const char* type;
    const char* body;
  } rejects[] = {
      {"multipart/form-data", "--XyZ\r\n\r\nx\r\n--XyZ--"},  // no boundary
      {"multipart/form-data; boundary=XyZ", "no boundary here"},
      {"multipart/form-data; boundary=XyZ",
       "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nnever closed"},
      {"multipart/form-data; boundary=XyZ", "--XyZ\r\nContent-Disposition: form-data"},
      {"multipart/form-data; boundary=XyZ", "--XyZ"},
  };
  for (const auto& c : rejects)
    EXPECT_THROW(Request::Make("POST", "", c.type, c.body), std::runtime_error) << c.body;
}

TEST(RequestTest, Cookies) {
  // Pairs are split on ';' with or without a following blank. "flag" has no '=', "q" is quoted,
  // and "=x" has an empty name.
  Request r = Request::Make(
      "GET", "", "", "",
      {{"HTTP_COOKIE", "a=1; LoginIDCookie=john%20doe+jr;flag; q=\"quoted\"; a=2; =x"}});
  // Values are URL-decoded with '+' as a blank, and surrounding quotes are removed. A pair without
  // '=' is present with an empty value, and a pair with an empty name is not stored.
  EXPECT_EQ("1", r.Cookie("a"));  // the first of two wins
  EXPECT_EQ("john doe jr", r.Cookie("LoginIDCookie"));
  EXPECT_TRUE(r.HasCookie("flag"));
  EXPECT_EQ("", r.Cookie("flag"));
  EXPECT_EQ("quoted", r.Cookie("q"));
  EXPECT_FALSE(r.HasCookie("logindcookie"));
  EXPECT_FALSE(r.HasCookie(""));
}

// An empty SCRIPT_NAME counts as unset. The fallbacks are tried in the order EXECUTABLE_PATH, URL,
// HTTP_URL, URI. Variable names are matched without regard to case.
TEST(RequestTest, ScriptNameFallback) {
  static const struct {
    std::map<std::string, std::string> vars;
    const char* expect;
  } cases[] = {
      {{{"SCRIPT_NAME", "/HoralogWeb.exe"}, {"URL", "/u"}}, "/HoralogWeb.exe"},
      {{{"SCRIPT_NAME", ""}, {"EXECUTABLE_PATH", "/e"}, {"URL", "/u"}}, "/e"},
      {{{"URL", "/u"}, {"HTTP_URL", "/h"}, {"URI", "/i"}}, "/u"},
      {{{"HTTP_URL", "/h"}, {"URI", "/i"}}, "/h"},
      {{{"URI", "/i"}}, "/i"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    Request r = Request::Make("GET", "", "", "", c.vars);
    EXPECT_EQ(c.expect, r.ServerVariable("SCRIPT_NAME")) << "expected " << c.expect;
    EXPECT_EQ(c.expect, r.ServerVariable("script_name")) << "expected " << c.expect;
  }
  Request r = Request::Make("GET", "", "", "", {{"URL", "/u"}});
  EXPECT_EQ("", r.ServerVariable("PATH_INFO"));  // only SCRIPT_NAME falls back
}

// FromCgi reads the real environment and stdin.
TEST(RequestTest, FromCgiHonoursContentLength) {
  TempDir dir;
  const std::string body_file = dir.File("body");
  // 11 body bytes. CONTENT_LENGTH 7 reads only "a=1&b=2", so c is absent; 11 reads everything. 12
  // asks for more than the file holds, so the body is incomplete, and "x" and "-1" are not
  // lengths; all three throw.
  sys::ReplaceFile(body_file, "a=1&b=2&c=3");
  setenv("REQUEST_METHOD", "POST", 1);
  setenv("QUERY_STRING", "q=%20x", 1);
  setenv("CONTENT_TYPE", kForm, 1);
  // The encoded ';' does not split the cookie and decodes to "v;".
  setenv("HTTP_COOKIE", "k=v%3B", 1);
  // An empty SCRIPT_NAME forces the fallback to URL.
  setenv("SCRIPT_NAME", "", 1);
  setenv("URL", "/cgi/HoralogWeb.exe", 1);

  static const struct {
    const char* length;
    bool ok;
    const char* c;
  } cases[] = {
      {"7", true, ""}, {"11", true, "3"}, {"12", false, ""}, {"x", false, ""}, {"-1", false, ""}};
  for (const auto& c : cases) {
    setenv("CONTENT_LENGTH", c.length, 1);
    // Each FromCgi consumes stdin, so it is reopened on the body file for every case.
    ASSERT_NE(nullptr, std::freopen(body_file.c_str(), "rb", stdin));
    if (!c.ok) {
      EXPECT_THROW(Request::FromCgi(), std::runtime_error) << c.length;
      continue;
    }
    Request r = Request::FromCgi();
    EXPECT_EQ("2", r.FormValue("b", "")) << c.length;
    EXPECT_EQ(c.c, r.FormValue("c", "")) << c.length;
    EXPECT_EQ("x", r.FormValue("q", "")) << c.length;
    EXPECT_EQ("v;", r.Cookie("k"));
    EXPECT_EQ("/cgi/HoralogWeb.exe", r.ServerVariable("SCRIPT_NAME"));
  }
  // A GET reads no body whatever CONTENT_LENGTH says.
  setenv("REQUEST_METHOD", "GET", 1);
  setenv("CONTENT_LENGTH", "0", 1);
  EXPECT_EQ("", Request::FromCgi().FormValue("a", ""));
  // The variables are removed so the environment does not leak into later tests in the same
  // process.
  for (const char* v : {"REQUEST_METHOD", "QUERY_STRING", "CONTENT_TYPE", "HTTP_COOKIE",
                        "SCRIPT_NAME", "URL", "CONTENT_LENGTH"})
    unsetenv(v);
}

// SetHeader replaces a header of that name in any case; a 304 carries no
// content headers and no body.
TEST(ResponseTest, SetHeaderAndNotModified) {
  // With the default status 200 there is no Status line. Content-Type and Content-Length come
  // first.
  Response r;
  r.AddHeader("Cache-Control", "no-store");
  r.AddHeader("X-Other", "kept");
  // The header name is compared up to its colon without regard to case. The old Cache-Control line
  // is dropped, and the new line is appended last, spelled as the caller gave it.
  r.SetHeader("cache-control", "private, no-cache");
  r.SetHeader("ETag", "\"1\"");
  EXPECT_EQ(
      "Content-Type: text/html; charset=utf-8\r\nContent-Length: 0\r\n"
      "X-Other: kept\r\ncache-control: private, no-cache\r\nETag: \"1\"\r\n\r\n",
      r.Serialize());
  // A 304 drops the content headers and the body. Text written after the status change stays
  // buffered but is not sent.
  r.SetStatus(304, "Not Modified");
  r.Write("ignored");
  EXPECT_EQ(
      "Status: 304 Not Modified\r\nX-Other: kept\r\ncache-control: private, no-cache\r\n"
      "ETag: \"1\"\r\n\r\n",
      r.Serialize());
}

TEST(ResponseTest, Serialize) {
  Response r;
  // The body is 6 bytes plus CR LF, so Content-Length is 8: it counts bytes, not characters.
  r.Write("h\xC3\xA9llo");
  r.WriteLine("");
  r.Write("");
  r.SetCookie("LoginIDCookie", "john doe", "/", "");
  r.SetCookie("S", "v", "", "HttpOnly");
  // CR and LF are stripped, so the value stays on one header line.
  r.AddHeader("X-Test", "a\r\nInjected: yes");
  EXPECT_EQ(
      "Content-Type: text/html; charset=utf-8\r\n"
      "Content-Length: 8\r\n"
      "Set-Cookie: LoginIDCookie=john%20doe; path=/\r\n"
      "Set-Cookie: S=v; HttpOnly\r\n"
      "X-Test: aInjected: yes\r\n"
      "\r\n"
      "h\xC3\xA9llo\r\n",
      r.Serialize());

  // Setting S again replaces its line in place, so S stays ahead of T.
  Response twice;  // one line per cookie name, the last value
  twice.SetCookie("S", "1", "/", "");
  twice.SetCookie("T", "1", "/", "");
  twice.SetCookie("S", "", "/", "Max-Age=0");
  EXPECT_EQ(
      "Content-Type: text/html; charset=utf-8\r\nContent-Length: 0\r\n"
      "Set-Cookie: S=; path=/; Max-Age=0\r\nSet-Cookie: T=1; path=/\r\n\r\n",
      twice.Serialize());

  Response e;
  e.SetStatus(404, "Not Found");
  e.SetContentType("text/csv");
  EXPECT_EQ("Status: 404 Not Found\r\nContent-Type: text/csv\r\nContent-Length: 0\r\n\r\n",
            e.Serialize());
}

// The engine's error page replaces everything the events wrote.
// The headers every response of the engine carries, error pages included.
const char kNoFraming[] =
    "X-Frame-Options: DENY\r\nContent-Security-Policy: frame-ancestors 'none'\r\n";

// Whichever of the three events throws, the output is a bare 500 page. The text and the cookie
// written by the events are discarded, and the message is HTML-escaped.
TEST(EngineTest, UnhandledExceptionPage) {
  TempDir dir;
  static const struct {
    const char* where;  // which event throws
    bool std_exception;
    const char* body;
  } cases[] = {
      {"first", true, "Unhandled Exception: bad &lt;x&gt; &amp; &quot;y&quot;"},
      {"exec", true, "Unhandled Exception: bad &lt;x&gt; &amp; &quot;y&quot;"},
      {"last", true, "Unhandled Exception: bad &lt;x&gt; &amp; &quot;y&quot;"},
      {"exec", false, "Unhandled Exception: Unknown exception"},
  };
  for (const auto& c : cases) {
    Engine engine;
    engine.set_log_file(dir.File("engine.log"));
    std::string where = c.where;
    bool std_exc = c.std_exception;
    // Every event writes and sets a cookie before deciding whether to throw, so their absence from
    // the output shows they were discarded.
    auto event = [&engine, where, std_exc](const char* name) {
      engine.Write("partial page");
      engine.response().SetCookie("LoginIDCookie", "x", "/", "");
      if (where != name) return;
      if (std_exc) throw std::runtime_error("bad <x> & \"y\"\r\nsecond line");
      throw 42;
    };
    engine.on_first_exec_request = [&] { event("first"); };
    engine.on_exec_request = [&] { event("exec"); };
    engine.on_last_exec_request = [&] { event("last"); };
    std::string out = engine.Run(Request::Make("GET", "", "", ""));
    // A std::exception's message keeps its CR LF in the page. For a non-standard exception, the
    // page says "Unknown exception".
    std::string body = std::string(c.body) + (std_exc ? "\r\nsecond line" : "");
    EXPECT_EQ(
        "Status: 500 Internal Server Error\r\nContent-Type: text/html; charset=utf-8\r\n"
        "Content-Length: " +
            std::to_string(body.size()) + "\r\n" + kNoFraming + "\r\n" + body,
        out)
        << c.where;
  }
  // One line per failure, line breaks flattened.
  std::string log = sys::ReadFile(dir.File("engine.log"));
  // All four engines append to the same log file, one line each, so four newlines are expected.
  // The CR LF in the message is flattened to two blanks.
  size_t lines = 0;
  for (char ch : log) lines += ch == '\n';
  EXPECT_EQ(4u, lines) << log;
  EXPECT_NE(std::string::npos, log.find("Unhandled Exception: bad <x> & \"y\"  second line\r\n"))
      << log;
}

TEST(EngineTest, NormalRunAndTemplates) {
  TempDir dir;
  // The query sends "page=X", yet FORMVAR(Page)="x" holds, because both the name and the
  // comparison ignore case. #Page# is replaced by the field's value.
  sys::ReplaceFile(dir.File("page.html"), "<p>%IF FORMVAR(Page)=\"x\"%%NAME%%ENDIF%#Page#</p>");
  Engine engine;
  engine.on_exec_request = [&] {
    engine.WriteLine("before");
    engine.Execute({dir.File("page.html"), [&](const std::string& tag, bool& handled) {
                      if (tag == "NAME")
                        engine.Write(engine.FormValue("Name", "?"));
                      else
                        handled = false;
                    }});
  };
  std::string out = engine.Run(Request::Make("GET", "page=X&Name=N", "", ""));
  // 8 bytes of "before" plus CR LF and 9 bytes of "<p>NX</p>" give Content-Length 17.
  EXPECT_EQ(
      std::string("Content-Type: text/html; charset=utf-8\r\nContent-Length: 17\r\n") +
          kNoFraming + "\r\nbefore\r\n<p>NX</p>",
      out);
}

// The saved upload can be read while the handler runs, and it is deleted once Run returns.
TEST(EngineTest, UploadsLastUntilTheRequestEnds) {
  TempDir dir;
  const std::string body =
      "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n\r\n"
      "data\r\n--b--\r\n";
  Engine engine;
  engine.set_temp_dir(dir.path);
  std::string saved;
  engine.on_exec_request = [&] {
    saved = engine.SaveUpload(engine.request().files().at(0));
    engine.Write(sys::ReadFile(saved));
  };
  std::string out = engine.Run(Request::Make("POST", "", "multipart/form-data; boundary=b", body));
  EXPECT_EQ("data", out.substr(out.size() - 4));
  EXPECT_FALSE(saved.empty());
  EXPECT_FALSE(sys::FileExists(saved));
}

TEST(EngineTest, MissingTemplateNamesThePath) {
  Engine engine;
  engine.on_exec_request = [&] { engine.Execute({"TSFiles/no-such-page.html", nullptr}); };
  // Called directly, the handler throws sys::FileError. Inside Run, the same error becomes a 500
  // page showing the path resolved against the program directory.
  EXPECT_THROW(engine.on_exec_request(), sys::FileError);
  std::string out = engine.Run(Request::Make("GET", "", "", ""));
  EXPECT_NE(std::string::npos, out.find("Status: 500")) << out;
  EXPECT_NE(std::string::npos, out.find(sys::ProgramDir() + "TSFiles/no-such-page.html")) << out;
}

// Returns the first Set-Cookie line without its CR LF, or an empty string when there is none.
std::string SetCookieLine(const Response& r) {
  std::string s = r.Serialize();
  size_t b = s.find("Set-Cookie: ");
  return b == std::string::npos ? std::string() : s.substr(b, s.find("\r\n", b) - b);
}

TEST(SessionTest, OpenReuseAndEnd) {
  TempDir dir;
  const std::string temp = dir.File("Temp");  // created by Open
  // The session file stores its expiry as a day number, so adding 1.0 / 24 sets it one
  // twenty-fourth of a day ahead.
  const double expiry = sys::Now() + 1.0 / 24;

  Session first;
  Response r1;
  first.Open(Request::Make("GET", "", "", ""), r1, temp, expiry);
  ASSERT_TRUE(IsSessionId(first.id())) << first.id();
  const std::string file = temp + "/HoralogSession-" + first.id();
  EXPECT_TRUE(sys::FileExists(file));
  EXPECT_EQ("Set-Cookie: HoralogSession=" + first.id() + "; path=/; HttpOnly; SameSite=Lax",
            SetCookieLine(r1));

  // The same id comes back while its file is valid.
  Session again;
  Response r2;
  // The cookie's id is kept only while its file exists and its expiry has not passed.
  again.Open(Request::Make("GET", "", "", "", {{"HTTP_COOKIE", "HoralogSession=" + first.id()}}),
             r2, temp, expiry);
  EXPECT_EQ(first.id(), again.id());

  // The expired cookie replaces the line Open set on r2, so only one line for the cookie remains.
  again.End(r2);
  EXPECT_FALSE(sys::FileExists(file));
  EXPECT_NE(std::string::npos,
            r2.Serialize().find("Set-Cookie: HoralogSession=; path=/; expires="));

  // Once ended, the cookie gets a new session.
  Session later;
  Response r3;
  later.Open(Request::Make("GET", "", "", "", {{"HTTP_COOKIE", "HoralogSession=" + first.id()}}),
             r3, temp, expiry);
  EXPECT_NE(first.id(), later.id());
}

// None of these values may become part of a path or be kept as the id. "..%2Fx" decodes to "../x",
// 32 'E's fail the lower-case hex check, and 31 'a's have the wrong length. The expired id is
// refused, and so is the garbage file, whose expiry cannot be read. Each Open must hand out a
// fresh, well-formed id.
TEST(SessionTest, UntrustedCookiesNeverReachAPath) {
  TempDir dir;
  const double now = sys::Now();
  // A planted file named like a session, reachable only through a bad id.
  sys::ForceDirectories(dir.File("HoralogSession-.."));
  sys::ReplaceFile(dir.File("x"), "99999\r\n");
  const std::string expired_id(32, 'e');
  sys::ReplaceFile(dir.File("HoralogSession-" + expired_id), std::to_string(now - 1) + "\r\n");
  const std::string garbage_id(32, 'a');
  sys::ReplaceFile(dir.File("HoralogSession-" + garbage_id), "not a date\r\n");

  for (std::string cookie :
       {std::string("../x"), std::string("..%2Fx"), std::string(32, 'E'), std::string(31, 'a'),
        expired_id, garbage_id, std::string(32, 'b') /* no file */}) {
    Session s;
    Response r;
    s.Open(Request::Make("GET", "", "", "", {{"HTTP_COOKIE", "HoralogSession=" + cookie}}), r,
           dir.path, now + 1);
    EXPECT_NE(cookie, s.id()) << cookie;
    EXPECT_TRUE(IsSessionId(s.id())) << cookie;
  }
  // Open deletes the expired file it looked up. The garbage file is left alone because it holds no
  // readable expiry.
  EXPECT_FALSE(sys::FileExists(dir.File("HoralogSession-" + expired_id)));
}

TEST(SessionTest, SweepRemovesOnlyExpiredFiles) {
  TempDir dir;
  const double now = sys::Now();
  // Odd i gets an expiry a day ahead and even i a day behind, so 3 of the 6 files have expired.
  // Expiry text without a trailing CR LF is still read.
  for (int i = 0; i < 6; ++i) {
    std::string id = RandomHexId(16);
    sys::ReplaceFile(dir.File("HoralogSession-" + id), std::to_string(now + (i % 2 ? 1 : -1)));
  }
  sys::ReplaceFile(dir.File("other.html"), "x");
  EXPECT_EQ(3, SweepExpiredSessions(dir.path, now, 100));
  EXPECT_EQ(0, SweepExpiredSessions(dir.path, now, 100));
  // At now + 2 the 3 remaining files have all expired. The first call samples only 2 of them and
  // the second removes the 1 left, which adds up to 3.
  EXPECT_EQ(
      3, SweepExpiredSessions(dir.path, now + 2, 2) + SweepExpiredSessions(dir.path, now + 2, 100));
  EXPECT_TRUE(sys::FileExists(dir.File("other.html")));
}

}  // namespace
}  // namespace web
