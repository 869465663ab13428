// This file implements the configuration page portion of TDM (section 11):
// showing the page, saving it, and the entry handler of ffConfig. The form's
// fields and tags are read and written by the free functions of
// config/config_form.h.
#include <exception>

#include "config/config_form.h"
#include "core/tdm.h"
#include "platform/web/request.h"

namespace {

const char kRefusal[] = "Only administrators can change configuration options<BR><BR>";

std::string Message(const char* kind, const std::string& text) {
  return "<p class=\"cf-message cf-" + std::string(kind) + "\" role=\"status\">" + text + "</p>";
}

}  // namespace

void TDM::ShowConfiguration() {
  if (!AdministratorOnly(kRefusal)) return;
  Execute(ffConfig);
}

void TDM::SaveConfiguration() {
  // Saving is refused like showing: the settings, database ones included,
  // are the administrators' alone.
  if (!AdministratorOnly(kRefusal)) return;
  using web::HtmlEscape;
  ConfigFormError error;
  const FormReader form = [this](const std::string& name, const std::string& def) {
    return FormValue(name, def);
  };
  if (!ReadConfigurationForm(form, Config, error)) {
    ConfigMessage = Message("error", "Nothing was saved: " + HtmlEscape(error.label) + " " +
                                         HtmlEscape(error.problem) + " (&quot;" +
                                         HtmlEscape(error.value) + "&quot; was entered).");
    Execute(ffConfig);
    return;
  }
  std::string failure;
  try {
    Config.SaveOptions();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  Config.LastLogin = Rq.login_id();
  if (!Config.SaveGlobal() && failure.empty())
    failure = "the settings file could not be written (see QXHErrors.log)";
  ConfigMessage =
      failure.empty()
          ? Message("ok",
                    "Configuration saved. Database settings take effect from the next request.")
          : Message("error", "The configuration could not be saved: " + HtmlEscape(failure));
  Execute(ffConfig);
}

void TDM::ffConfigHttpEntry(const std::string& tag, bool& /*handled*/) {
  // Tag names are taken as written: the page writes them in capitals. The
  // handled flag is never cleared, so an unknown tag writes nothing.
  if (CommonTag(tag)) return;
  if (tag == "CONFIG_MESSAGE") {
    Write(ConfigMessage);
    return;
  }
  std::string out;
  if (ConfigurationTag(Config, tag, out)) Write(out);
}
