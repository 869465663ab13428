// This file implements the option builders of the selection lists.
#include "shared/option_lists.h"

#include <algorithm>

#include "platform/sys/text.h"

namespace {

using sys::kCrLf;

// Builds a single option line with no trailing CR LF; it serves the extra kept option and the
// employee select.
std::string OptionLine(const std::string& item, bool selected) {
  return std::string(selected ? "\t\t\t<OPTION SELECTED>" : "\t\t\t<OPTION>") +
         sys::HtmlEscape(item) + "</OPTION>";
}

}  // namespace

std::vector<std::string> ItemLines(const std::string& items) {
  std::vector<std::string> lines;
  size_t pos = 0;
  // Empty input gives no lines, and "\r\nA" gives "" and "A". A final CR LF ends the loop because
  // pos then reaches the size.
  while (pos < items.size()) {
    size_t end = items.find(kCrLf, pos);
    if (end == std::string::npos) {
      lines.push_back(items.substr(pos));
      break;
    }
    lines.push_back(items.substr(pos, end - pos));
    // Skips both characters of the CR LF.
    pos = end + 2;
  }
  return lines;
}

std::string BuildOptions(const std::string& items, const std::string& selected) {
  std::string html;
  OptionList(items).AppendTo(html, selected);
  return html;
}

// Builds every line once with none selected, recording in marks_ the offset just after "<OPTION"
// where " SELECTED" would go.
OptionList::OptionList(const std::string& items) : items_(ItemLines(items)) {
  static const char kOpen[] = "\t\t\t<OPTION";
  marks_.reserve(items_.size());
  for (const std::string& item : items_) {
    html_ += kOpen;
    marks_.push_back(html_.size());
    html_ += '>';
    html_ += sys::HtmlEscape(item);
    html_ += "</OPTION>\r\n";
  }
}

void OptionList::AppendTo(std::string& out, const std::string& selected) const {
  size_t from = 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i] != selected) continue;
    // Copies up to the line's mark, inserts " SELECTED" and resumes from the mark, so every equal
    // item is selected. For items "" and "A" with "A" selected, the first line and "\t\t\t<OPTION"
    // are copied before the insert.
    out.append(html_, from, marks_[i] - from);
    out += " SELECTED";
    from = marks_[i];
  }
  out.append(html_, from, std::string::npos);
}

void OptionList::AppendKeeping(std::string& out, const std::string& selected) const {
  AppendTo(out, selected);
  // An empty selection, or one the list already offers, adds nothing.
  if (selected.empty() || std::find(items_.begin(), items_.end(), selected) != items_.end())
    return;
  out += OptionLine(selected, true);
  out += kCrLf;
}

std::string EmployeeSelectHtml(const std::vector<std::string>& ids, bool with_empty,
                               const std::string& selected) {
  std::string html = "\t\t\t\t\t\t<SELECT name=EmployeeID>";
  // The empty option is never marked selected, and the lines here are not CR LF separated.
  if (with_empty) html += "\t\t\t<OPTION></OPTION>";
  for (const std::string& id : ids) html += OptionLine(id, id == selected);
  return html + "</SELECT>";
}
