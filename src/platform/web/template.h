// The template language: HTML with tags between two '%' or two '#'
// delimiters, IF/ELSEIF/ELSE/ENDIF blocks with conditions, and the engine's
// fall-backs for tags that a page's entry handler leaves unhandled.
#pragma once
#include <functional>
#include <string>

namespace web {

// What a template run needs from its surroundings.
struct TemplateContext {
  // Request field (trimmed); empty when absent.
  std::function<std::string(const std::string&)> form_value;
  // True when the request has a non-empty field of that name.
  std::function<bool(const std::string&)> has_form_value;
  // Server variable; empty when not set.
  std::function<std::string(const std::string&)> server_variable;
  // Appends to the output.
  std::function<void(const std::string&)> write;
  // Entry handler of the page: called with the trimmed tag name (the text
  // before the first '(') and handled == true; it writes the tag's value
  // through `write`, or clears `handled` to leave the tag to the fall-backs.
  // May be empty (every tag is then unhandled).
  std::function<void(const std::string& tag, bool& handled)> on_entry;
};

// Runs the template text; see template.cpp for the grammar.
void RunTemplate(const std::string& text, const TemplateContext& ctx);

// The fall-backs for an unhandled tag, by its whole tag text: the server
// variable; RANDOM_HIDDEN_INPUT; the request field; TIME or DATE.
void WriteUnhandledTag(const std::string& tag_text, const TemplateContext& ctx);

// Exposed for tests: evaluates an IF/ELSEIF condition.
bool EvaluateCondition(const std::string& condition, const TemplateContext& ctx);

}  // namespace web
