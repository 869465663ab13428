// The configuration page's form and tags: the posted fields read into the
// settings, and the texts the page's tags write. Pure: the request is reached
// through a callback, the settings are a plain TConfig.
#pragma once
#include <functional>
#include <string>

#include "config/tconfig.h"

// A request field as FormValue gives it: trimmed, or `def` when the field is
// absent or empty.
using FormReader = std::function<std::string(const std::string& name, const std::string& def)>;

// The three-way rounding choice posted as the field Round: "none" turns
// rounding off and leaves round_up as it was; "up" rounds up; any other value
// rounds to the nearest step.
void ApplyRoundingChoice(const std::string& choice, bool& rounding, bool& round_up);

// A posted number field that cannot be taken.
struct ConfigFormError {
  std::string field;    // the field's name in the form
  std::string label;    // its label on the page
  std::string value;    // the text posted
  std::string problem;  // what is wrong: "must be a number", "cannot be negative"
};

// Reads every field of the configuration form into config, in the form's
// order. A field that is absent or empty takes its default, so a check box
// that is not ticked turns its setting off and an omitted text field takes
// its default rather than the previous value; the connection fields
// (IPAddr, Protocol, DataBaseName, DBUserName, DBPassword) are the exception:
// empty, they keep the setting as it is. Check boxes are on only for the
// exact value "True"; numbers are read leniently (ExtractFloat, ExtractInt:
// "0.5h" gives 0.5) and whole numbers keep their low 16 bits; the weekday is
// the posted day name (DayNumber - 1, so a text naming no day gives 65535).
// Returns false, with config unchanged and `error` filled, when a number
// field cannot be taken: a text with no digit at all ("eight"), a lone "-"
// or decimal separator, a whole number beyond the 32-bit range, or a
// negative value (every number on the page is a count, a length of time or
// a step).
bool ReadConfigurationForm(const FormReader& form, TConfig& config, ConfigFormError& error);

// The text the configuration page's tag writes (tag names in capitals, as the
// page has them): check marks, numbers in the shortest general form with the
// regional decimal separator, texts HTML-escaped, the weekday options; the
// database password is never written (the field stays empty). False
// for a name that is not one of the page's own tags.
bool ConfigurationTag(const TConfig& config, const std::string& tag, std::string& out);
