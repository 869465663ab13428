// Selection lists: item lists (one identifier per line, CR LF ended, the
// first item empty) and the HTML options made from them.
#pragma once
#include <string>
#include <vector>

// The lines of an item list; a final CR LF does not start another line.
std::vector<std::string> ItemLines(const std::string& items);

// One "\t\t\t<OPTION>" line per item, followed by CR LF; the items equal to
// `selected` (exact, case-sensitive) get SELECTED. Item texts are
// HTML-escaped: options carry no value attribute, so the browser posts the
// decoded text, which is the identifier itself.
std::string BuildOptions(const std::string& items, const std::string& selected);

// An item list made into option lines once, to be written many times with
// different selections (the grid writes the same lists in every row).
// AppendTo(out, s) appends exactly BuildOptions(items, s).
class OptionList {
 public:
  explicit OptionList(const std::string& items);
  void AppendTo(std::string& out, const std::string& selected) const;
  // AppendTo, and a non-empty selection that the list does not offer (an
  // inactive or no longer assigned item a stored row still names) is added
  // as a last option, selected: the form posts back the value it showed.
  void AppendKeeping(std::string& out, const std::string& selected) const;
  size_t size() const { return html_.size(); }

 private:
  std::string html_;                // every line, none selected
  std::vector<std::string> items_;  // the item of each line
  std::vector<size_t> marks_;       // where " SELECTED" goes in each line
};

// The complete <SELECT name=EmployeeID> of the given ids.
std::string EmployeeSelectHtml(const std::vector<std::string>& ids, bool with_empty,
                               const std::string& selected);
