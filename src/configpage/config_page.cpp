// This file implements the configuration page: showing it, saving it, and
// its tags. The form's fields and tags are read and written by the free
// functions of config/config_form.h.
#include "configpage/config_page.h"

#include <exception>

#include "config/config_form.h"
#include "core/request_context.h"
#include "platform/web/request.h"

namespace {

const char kRefusal[] = "Only administrators can change configuration options<BR><BR>";

std::string Message(const char* kind, const std::string& text) {
  return "<p class=\"cf-message cf-" + std::string(kind) + "\" role=\"status\">" + text + "</p>";
}

// The page, its tags answered from the settings; `message` (HTML) is the
// outcome of a save, empty when the page is only shown.
void ShowPage(RequestContext& rq, const std::string& message) {
  rq.Execute({"TSFiles/config.html", [&rq, &message](const std::string& tag, bool& /*handled*/) {
                // Tag names are taken as written: the page writes them in
                // capitals. The handled flag is never cleared, so an
                // unknown tag writes nothing.
                if (rq.CommonTag(tag)) return;
                if (tag == "CONFIG_MESSAGE") {
                  rq.Write(message);
                  return;
                }
                std::string out;
                if (ConfigurationTag(rq.config(), tag, out)) rq.Write(out);
              }});
}

}  // namespace

void ShowConfiguration(RequestContext& rq) {
  if (!rq.AdministratorOnly(kRefusal)) return;
  ShowPage(rq, "");
}

void SaveConfiguration(RequestContext& rq) {
  // Saving is refused like showing: the settings, database ones included,
  // are the administrators' alone.
  if (!rq.AdministratorOnly(kRefusal)) return;
  using web::HtmlEscape;
  TConfig& config = rq.config();
  ConfigFormError error;
  const FormReader form = [&rq](const std::string& name, const std::string& def) {
    return rq.FormValue(name, def);
  };
  if (!ReadConfigurationForm(form, config, error)) {
    ShowPage(rq, Message("error", "Nothing was saved: " + HtmlEscape(error.label) + " " +
                                      HtmlEscape(error.problem) + " (&quot;" +
                                      HtmlEscape(error.value) + "&quot; was entered)."));
    return;
  }
  std::string failure;
  try {
    config.SaveOptions();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  config.LastLogin = rq.login_id();
  if (!config.SaveGlobal() && failure.empty())
    failure = "the settings file could not be written (see QXHErrors.log)";
  ShowPage(rq, failure.empty()
                   ? Message("ok",
                             "Configuration saved. Database settings take effect from the next "
                             "request.")
                   : Message("error", "The configuration could not be saved: " +
                                          HtmlEscape(failure)));
}
