// Page templates as bytes: tags, IF/ELSEIF/ELSE/ENDIF blocks and conditions
// run to output or a clear error with its position, never a crash or a hang.
// fuzz-sources: src/platform/web/template.cpp src/platform/web/request.cpp src/platform/web/session.cpp src/platform/web/response.cpp src/platform/sys/*.cpp
// fuzz-libs: -lsodium
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "platform/web/template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string out;
  web::TemplateContext ctx;
  ctx.form_value = [](const std::string& name) { return name.size() % 2 ? name : std::string(); };
  ctx.has_form_value = [](const std::string& name) { return name.size() % 2 == 1; };
  ctx.server_variable = [](const std::string& name) {
    return name == "SCRIPT_NAME" ? std::string("/HoralogWeb.exe") : std::string();
  };
  ctx.write = [&out, size](const std::string& s) {
    out += s;
    // Output grows with the template, never without bound.
    if (out.size() > 64 * (size + 64)) __builtin_trap();
  };
  ctx.on_entry = [&ctx](const std::string& tag, bool& handled) {
    if (tag.size() % 3 == 0)
      handled = false;
    else
      ctx.write("<" + tag + ">");
  };
  try {
    web::RunTemplate(text, ctx);
  } catch (const std::exception&) {
    // A malformed template is refused with a message.
  }
  return 0;
}
