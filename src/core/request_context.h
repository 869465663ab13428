// What one request has, handed to every handler: the engine's request and
// response, the database connection, the settings, the signed-in person, and
// the page output. A handler reads the posted form and writes its answer
// through it; nothing it depends on is hidden in a shared member.
#pragma once
#include <functional>
#include <string>

#include "config/tconfig.h"
#include "platform/db/connection.h"
#include "platform/web/engine.h"

class RequestContext {
 public:
  // The engine, connection, settings and security flag belong to the data
  // module and outlive the context.
  RequestContext(web::Engine& engine, db::Connection& connection, TConfig& config,
                 TSecure& secure)
      : engine_(engine), connection_(connection), config_(config), secure_(secure) {}
  RequestContext(const RequestContext&) = delete;
  RequestContext& operator=(const RequestContext&) = delete;

  // --- What the request is ---
  web::Request& request() { return engine_.request(); }
  web::Response& response() { return engine_.response(); }
  web::Engine& engine() { return engine_; }
  db::Connection& connection() { return connection_; }
  // The settings, with the signed-in person's division options once the
  // dispatcher has loaded them.
  TConfig& config() { return config_; }
  const TConfig& config() const { return config_; }
  TSecure& secure() { return secure_; }
  const TSecure& secure() const { return secure_; }

  // --- The signed-in person ---
  // Until someone signs in: "www" at level U, no division, not signed in.
  bool signed_in() const { return signed_in_; }
  const std::string& login_id() const { return login_id_; }
  char level() const { return level_; }
  const std::string& division() const { return division_; }
  // Level A, or security off.
  bool IsAdministrator() const { return level_ == 'A' || !secure_.SecurityOn; }
  // IsAdministrator(), else ShowError(refusal) and false.
  bool AdministratorOnly(const std::string& refusal);
  // The person an employee row names (its id, level and division); whether
  // the sign-in stands is set apart (a revoked one names the person but
  // does not stand).
  void SetPerson(const std::string& login_id, char level, const std::string& division) {
    login_id_ = login_id;
    level_ = level;
    division_ = division;
  }
  void set_signed_in(bool signed_in) { signed_in_ = signed_in; }
  // Back to "www" at level U, not signed in.
  void SignOut() {
    signed_in_ = false;
    SetPerson("www", 'U', "");
  }

  // --- Page output ---
  std::string FormValue(const std::string& name, const std::string& def) const {
    return engine_.FormValue(name, def);
  }
  void Write(const std::string& text) { engine_.Write(text); }
  void WriteLine(const std::string& text) { engine_.WriteLine(text); }
  // The links back and to the main page that close every message.
  static const char kWayBack[];
  // The message, then kWayBack.
  void ShowError(const std::string& message);
  // Runs a page template with its tag handler.
  void Execute(const web::TemplateFilter& filter) { engine_.Execute(filter); }
  // Writes a tag every page shares (the date, the terms, the menu, the
  // selection lists) and returns true; false for any other tag. The tags
  // are the application's, installed by it once (set_common_tags).
  bool CommonTag(const std::string& name) { return common_tags_ && common_tags_(name); }
  void set_common_tags(std::function<bool(const std::string& name)> tags) {
    common_tags_ = std::move(tags);
  }

 private:
  // Constant after construction: the data module's parts.
  web::Engine& engine_;
  db::Connection& connection_;
  TConfig& config_;
  TSecure& secure_;
  std::function<bool(const std::string& name)> common_tags_;

  // Changes per request: who is asking (set by the dispatcher's sign-in).
  bool signed_in_ = false;
  std::string login_id_ = "www";
  char level_ = 'U';
  std::string division_;
};
