#include "platform/web/template.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "platform/web/request.h"

namespace web {
namespace {

// A template run against a request made from a query string and server
// variables. The default handler writes "[name]" for every tag, so the
// output shows what was recognised as a tag and under which name.
struct PageRun {
  Request request;
  std::string out;
  std::vector<std::string> names;  // names passed to the handler

  explicit PageRun(const std::string& query = "", std::map<std::string, std::string> vars = {})
      : request(Request::Make("GET", query, "", "", vars)) {}

  TemplateContext Context(bool handle) {
    TemplateContext ctx;
    ctx.form_value = [this](const std::string& n) { return request.FormValue(n, ""); };
    ctx.has_form_value = [this](const std::string& n) { return !request.FormValue(n, "").empty(); };
    ctx.server_variable = [this](const std::string& n) { return request.ServerVariable(n); };
    ctx.write = [this](const std::string& s) { out += s; };
    ctx.on_entry = [this, handle](const std::string& name, bool& handled) {
      names.push_back(name);
      if (handle)
        out += "[" + name + "]";
      else
        handled = false;
    };
    return ctx;
  }

  std::string Template(const std::string& text, bool handle = true) {
    out.clear();
    RunTemplate(text, Context(handle));
    return out;
  }

  bool Condition(const std::string& cond) { return EvaluateCondition(cond, Context(true)); }
};

TEST(TemplateTest, TagScanning) {
  const std::string x64(64, 'X');
  const std::string x1024 = "A(" + std::string(1021, 'x') + ")";  // 1024 characters
  const std::string paren_at_62 = std::string(62, 'P') + "(" + std::string(30, 'x') + ")";
  const std::string paren_at_63 = std::string(63, 'P') + "(" + std::string(30, 'x') + ")";
  static const struct {
    std::string in, out;
  } cases[] = {
      {"%A%", "[A]"},
      {"#A#", "[A]"},
      {"a%A%b#B#c", "a[A]b[B]c"},
      // Mixed delimiters are no tag and are copied.
      {"%A#", "%A#"},
      {"#A%", "#A%"},
      {"#A%B#", "#A%B#"},
      {"%A#B%", "%A#B%"},
      // Percentages and colours stay.
      {"50% of 100%", "50% of 100%"},
      {"<td bgcolor=#FF0000 width=50%>", "<td bgcolor=#FF0000 width=50%>"},
      {"%%", "%%"},
      {"%%A%", "%[A]"},
      {"##A#", "#[A]"},
      {"%A", "%A"},
      // Blanks: not leading, not before a '(', fine after it.
      {"% A%", "% A%"},
      {"%A B%", "%A B%"},
      {"%A( 1 , 2 )%", "[A]"},
      {"%A(1) %", "[A]"},
      // Commas only after '(' or in quotes.
      {"%A,B%", "%A,B%"},
      {"%A(1,2)%", "[A]"},
      // Quotes, < and > only after '('.
      {"%A\"x\"%", "%A\"x\"%"},
      {"%A<B%", "%A<B%"},
      {"%A>B%", "%A>B%"},
      {"%A(<b>)%", "[A]"},
      {"%A(\"x y\")%", "[A]"},
      // Forbidden characters outside quotes; anything goes inside.
      {"%A-B%", "%A-B%"},
      {"%A/B%", "%A/B%"},
      {"%A!B%", "%A!B%"},
      {"%A&B%", "%A&B%"},
      {"%A'B%", "%A'B%"},
      {"%A*B%", "%A*B%"},
      {"%A+B%", "%A+B%"},
      {"%A(\"50%\")%", "[A]"},
      {"%A(\"a\"\"%\"\"b\")%", "[A]"},
      {"#A(\"#-/!\")#", "[A]"},
      {"%A=B%", "[A=B]"},
      // Parentheses must pair up outside quotes.
      {"%A(x%", "%A(x%"},
      {"%A)%", "%A)%"},
      {"%A(\")\")%", "[A]"},
      {"%A((x)%", "%A((x)%"},
      // Control characters, also inside quotes.
      {"%A\tB%", "%A\tB%"},
      {"%A\nB%", "%A\nB%"},
      {"%A(\"\r\")%", "%A(\"\r\")%"},
      {"%A\x7f%", "%A\x7f%"},
      // Lengths: 64 plain, 1024 with an early '('.
      {"%" + x64 + "%", "[" + x64 + "]"},
      {"%" + x64 + "X%", "%" + x64 + "X%"},
      {"%" + x1024 + "%", "[A]"},
      {"%" + x1024 + "x%", "%" + x1024 + "x%"},
      {"%" + paren_at_62 + "%", "[" + std::string(62, 'P') + "]"},
      {"%" + paren_at_63 + "%", "%" + paren_at_63 + "%"},
      // UTF-8 text around and in tags passes through.
      {"é%Aé%ü", "é[Aé]ü"},
  };
  for (const auto& c : cases) {
    PageRun r;
    EXPECT_EQ(c.out, r.Template(c.in)) << "template: " << c.in;
  }
}

TEST(TemplateTest, HandlerGetsTrimmedNameBeforeParenthesis) {
  PageRun r;
  r.Template("%A( 1, \"b\" )%#LOGINID##loginid#%B()%");
  EXPECT_EQ((std::vector<std::string>{"A", "LOGINID", "loginid", "B"}), r.names);
}

TEST(TemplateTest, Blocks) {
  static const struct {
    const char* query;
    const char* in;
    const char* out;
  } cases[] = {
      {"", "%IF True%a%ELSE%b%ENDIF%", "a"},
      {"", "%IF False%a%ELSE%b%ENDIF%", "b"},
      {"", "#IF True#a#ENDIF#c", "ac"},
      {"", "%if true%a%else%b%endif%", "a"},
      {"", "%If(False)%a%Else%b%EndIf%", "b"},
      {"", "x%IF False%a%ENDIF%y", "xy"},
      // ELSEIF chains: the first true branch only.
      {"n=1",
       "%IF FORMVAR(n)=\"1\"%one%ELSEIF FORMVAR(n)=\"2\"%two%ELSEIF "
       "VAL(FORMVAR(n))>1%big%ELSE%none%ENDIF%",
       "one"},
      {"n=2",
       "%IF FORMVAR(n)=\"1\"%one%ELSEIF FORMVAR(n)=\"2\"%two%ELSEIF "
       "VAL(FORMVAR(n))>1%big%ELSE%none%ENDIF%",
       "two"},
      {"n=3",
       "%IF FORMVAR(n)=\"1\"%one%ELSEIF FORMVAR(n)=\"2\"%two%ELSEIF "
       "VAL(FORMVAR(n))>1%big%ELSE%none%ENDIF%",
       "big"},
      {"n=0",
       "%IF FORMVAR(n)=\"1\"%one%ELSEIF FORMVAR(n)=\"2\"%two%ELSEIF "
       "VAL(FORMVAR(n))>1%big%ELSE%none%ENDIF%",
       "none"},
      {"", "%IF False%a%ELSEIF(True)%b%ENDIF%", "b"},
      // Nesting: a block inside an inactive branch is wholly inactive.
      {"", "%IF False%a%IF True%b%ELSE%c%ENDIF%d%ELSE%e%ENDIF%", "e"},
      {"", "%IF True%a%IF False%b%ELSE%c%ENDIF%d%ELSE%e%ENDIF%", "acd"},
      {"", "%IF True%a%ELSE%b%IF True%c%ENDIF%d%ENDIF%e", "ae"},
      {"", "%IF False%%IF False%a%ELSE%b%ENDIF%%ELSEIF True%c%ENDIF%", "c"},
      // A second ELSE, or an ELSEIF after ELSE, never opens.
      {"", "%IF False%a%ELSE%b%ELSE%c%ENDIF%", "b"},
      {"", "%IF False%a%ELSE%b%ELSEIF True%c%ENDIF%", "b"},
      // Stray closers are ignored; an open IF just ends with the text.
      {"", "a%ENDIF%b%ELSE%c", "abc"},
      {"", "%IF False%a", ""},
      {"", "%IF True%a", "a"},
      {"", "%IF False%a%IF True%b", ""},
      // Tags inside branches.
      {"", "%IF True%%A%%ELSE%%B%%ENDIF%", "[A]"},
      // A condition that does not parse is false.
      {"", "%IF FORMVAR(x)=%a%ELSE%b%ENDIF%", "b"},
      {"", "%IF(\"a\"=)%a%ELSE%b%ENDIF%", "b"},
      // An IF tag that is no valid tag is text, and so is what follows.
      {"", "%IF(\"a)%a%ELSE%b%ENDIF%", "%IF(\"a)[a]ELSE[b]ENDIF%"},
  };
  for (const auto& c : cases) {
    PageRun r(c.query);
    EXPECT_EQ(c.out, r.Template(c.in)) << "template: " << c.in << "\nquery: " << c.query;
  }
}

TEST(TemplateTest, InactiveTagsReachNoHandler) {
  PageRun r;
  r.Template("%IF False%%A%%IF True%%B%%ENDIF%%ELSEIF False%%C%%ELSE%%D%%ENDIF%");
  EXPECT_EQ(std::vector<std::string>{"D"}, r.names);
}

TEST(TemplateTest, Conditions) {
  static const struct {
    const char* query;
    const char* cond;
    bool result;
  } cases[] = {
      // = and <> ignore letter case between texts.
      {"Action=TSHEET", "FORMVAR(Action)=\"tsheet\"", true},
      {"Action=TSHEET", "FORMVAR(Action)<>\"tsheet\"", false},
      {"action=tsheet", "FORMVAR(\"ACTION\")=\"TSheet\"", true},
      {"Action=+tsheet+", "FORMVAR(Action)=\"tsheet\"", true},  // trimmed like FormValue
      {"", "FORMVAR(Missing)=\"\"", true},
      // Texts compare by character codes, numbers numerically.
      {"Count=10", "FORMVAR(Count)>\"9\"", false},
      {"Count=10", "VAL(FORMVAR(Count))>9", true},
      {"Count=10", "FORMVAR(Count)>9", true},
      {"Count=10", "VAL(FORMVAR(Count))=\"10.0\"", true},
      {"", "\"abc\"<\"abd\"", true},
      {"", "\"B\"<\"a\"", true},
      {"", "\"b\">=\"B\"", true},
      {"", "\"a\"<=\"A\"", false},
      {"", "1<2", true},
      {"", "2<=2", true},
      {"", "3>=4", false},
      {"", "1=1.0", true},
      {"", "10>9", true},
      {"", "1<>2", true},
      {"", "VAL(\"x\")=0", false},  // no number: false
      // Spellings of no finite number are no numbers either.
      {"x=nan", "VAL(FORMVAR(x))=5", false},
      {"x=NAN", "VAL(FORMVAR(x))=VAL(FORMVAR(x))", false},
      {"x=inf", "VAL(FORMVAR(x))>9", false},
      {"x=-infinity", "VAL(FORMVAR(x))<0", false},
      {"x=1e999", "VAL(FORMVAR(x))>9", false},
      {"x=1e1", "VAL(FORMVAR(x))=10", true},
      {"Count=", "VAL(FORMVAR(Count))<1", false},
      {"", "VAL(\"-2\")<1", true},
      // No precedence: the first operator from the left splits.
      {"Page=Login", "(FORMVAR(Page)=\"TSheet\") OR (FORMVAR(Page)=\"Login\")", true},
      {"Page=Login", "FORMVAR(Page)=\"TSheet\" OR FORMVAR(Page)=\"Login\"", false},
      {"Page=TSheet", "(FORMVAR(Page)=\"TSheet\") AND FORMVAR(Page)<>\"Login\"", true},
      {"", "False AND False OR True", false},
      {"", "True OR False AND False", true},
      {"", "NOT True OR True", false},
      {"", "(NOT True) OR True", true},
      {"", "True AND NOT False", true},
      {"", "True XOR True", false},
      {"", "True XOR False", true},
      {"", "false xor TRUE", true},
      // NOT, parentheses and constants.
      {"", "NOT False", true},
      {"", "NOT (True)", false},
      {"", "NOT FORMVAR(x)", true},  // a bare operand is false
      {"", "((True))", true},
      {"", "(True) AND (False)", false},
      {"", "True", true},
      {"", "TRUE", true},
      {"", "False", false},
      {"", "Yes", false},
      {"x=1", "FORMVAR(x)", false},
      {"", "", false},
      // Server variables.
      {"", "SERVERVAR(REQUEST_METHOD)=\"get\"", true},
      {"", "SERVERVAR(\"REQUEST_METHOD\")=\"POST\"", false},
      {"", "SERVERVAR(NOT_SET)=\"\"", true},
      // Quotes in texts.
      {"q=a\"b", "FORMVAR(q)=\"A\"\"B\"", true},
      // Conditions that do not parse are false, whole.
      {"", "FORMVAR(x", false},
      {"", "\"abc", false},
      {"", "1 =", false},
      {"", "= 1", false},
      {"", "(True) AND", false},
      {"", "NOT", false},
      {"", "True NOT False", false},
      {"", "(True) OR (FORMVAR(", false},
      {"", "True)", false},
      {"", "FOO(1)=1", false},
      {"", "VAL()=1", false},
      {"", "1=1=1", false},
  };
  for (const auto& c : cases) {
    PageRun r(c.query, {{"REQUEST_METHOD", "GET"}});
    EXPECT_EQ(c.result, r.Condition(c.cond)) << "condition: " << c.cond << "\nquery: " << c.query;
  }
}

TEST(TemplateTest, UnhandledTagFallbacks) {
  static const struct {
    const char* query;
    std::map<std::string, std::string> vars;
    const char* in;
    const char* out;  // empty pattern means an empty result
  } cases[] = {
      // (1) server variable, (3) request field, else nothing.
      {"X=field", {{"X", "server"}}, "%X%", "server"},
      {"X=field", {{"X", ""}}, "%X%", "field"},
      {"x=field", {}, "#X#", "field"},
      {"X=+++", {}, "%X%", ""},
      {"", {}, "%X%", ""},
      {"SQLQuery=select+1", {}, "#SQLQuery#", "select 1"},
      // The whole tag text is the name.
      {"X=field", {{"X", "server"}}, "%X(1)%", ""},
      // (2) before the request field, capitals only.
      {"RANDOM_HIDDEN_INPUT=f",
       {},
       "%RANDOM_HIDDEN_INPUT%",
       "<INPUT TYPE=\"HIDDEN\" NAME=\"RANDOM_HIDDEN_INPUT\" VALUE=\"[0-9]+\">"},
      {"", {{"RANDOM_HIDDEN_INPUT", "sv"}}, "%RANDOM_HIDDEN_INPUT%", "sv"},
      {"random_hidden_input=f", {}, "%random_hidden_input%", "f"},
      // (4) after the request field, capitals only.
      {"", {}, "%DATE%", "[0-9]{4}-[0-9]{2}-[0-9]{2}"},
      {"", {}, "%TIME%", "[0-9]{2}:[0-9]{2}:[0-9]{2}"},
      {"DATE=2024-02-29", {}, "%DATE%", "2024-02-29"},
      {"", {}, "%date%", ""},
      {"", {}, "%Time%", ""},
      // Values from the request are escaped.
      {"X=%3Cb%3E%22x%22%26'", {}, "%X%", "&lt;b&gt;&quot;x&quot;&amp;&#39;"},
      {"", {{"X", "<i>"}}, "%X%", "&lt;i&gt;"},
  };
  for (const auto& c : cases) {
    PageRun r(c.query, c.vars);
    std::string out = r.Template(c.in, /*handle=*/false);
    EXPECT_TRUE(std::regex_match(out, std::regex(c.out)))
        << "template: " << c.in << "\nquery: " << c.query << "\nout: " << out;
  }
}

TEST(TemplateTest, NoHandlerLeavesEveryTagToFallbacks) {
  PageRun r("A=1");
  TemplateContext ctx = r.Context(true);
  ctx.on_entry = nullptr;
  r.out.clear();
  RunTemplate("<%A%|%B%>", ctx);
  EXPECT_EQ("<1|>", r.out);
}

TEST(TemplateTest, DeepNestingIsRefusedNotCrashed) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "%IF True%";
  PageRun r;
  EXPECT_THROW(r.Template(text), std::runtime_error);
  text.clear();
  for (int i = 0; i < 200; ++i) text += "%IF True%";
  EXPECT_EQ("x", r.Template(text + "x"));
}

}  // namespace
}  // namespace web
