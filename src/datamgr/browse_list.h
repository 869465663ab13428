// The browse list under a record form: the columns that tell one record
// from another, the orders an index serves (the key, and the date of the
// tables that grow by the day), and the statements that fetch one page of
// it. Pages are found by position (keyset paging: "the rows from this one
// on"), never by counting rows, so a page deep in a table of a million
// rows costs what the first does.
#pragma once
#include <string>
#include <vector>

#include "datamgr/editors.h"

// What a column of the list shows.
enum class BrowseKind {
  kValue,  // the column's display text
  kState,  // a time row's state from its flags: Approved, Submitted or Open
};

struct BrowseColumn {
  const char* column;  // table column (kState: none)
  const char* label;   // column heading
  BrowseKind kind = BrowseKind::kValue;
};

// The columns the list shows, the key's first column first.
std::vector<BrowseColumn> BrowseColumns(const Editor& e);

// The order of the list: the key, or a date an index serves and then the
// key; ascending or descending.
struct BrowseOrder {
  const EditorColumn* date = nullptr;  // nullptr: key order
  bool descending = false;
};

// The date column the list may sort by; nullptr when only the key.
const EditorColumn* SortDate(const Editor& e);
// The order a Sort request field names: a sortable column's name, with a
// leading "-" for descending ("Date", "-ID"). Anything else: the key,
// ascending.
BrowseOrder ReadBrowseOrder(const Editor& e, const std::string& text);
// The Sort field's text of an order ("" for the key ascending).
std::string BrowseOrderText(const Editor& e, const BrowseOrder& order);

// A place in the list: the values of the order's columns, the date (when
// the order has one; "" for a row without a date) and then the key parts
// (canonical, as in Key).
using ListPosition = std::vector<std::string>;

// The BrowseFrom request field of a position: its parts joined with ";"
// (a part holding ";" or '"' in double quotes), and back. Reading fails
// (false) when the text has not the order's parts or a part does not
// convert (a date, a generated key); dates may be typed in the short date
// format.
std::string ListPositionText(const ListPosition& position);
bool ReadListPosition(const Editor& e, const BrowseOrder& order, const std::string& text,
                      const std::string& short_date_format, ListPosition& position);

// A LIKE pattern that finds the text anywhere, with its own wildcards
// escaped: '%a!%b%' ESCAPE '!'.
std::string LikeText(const std::string& text);

// Up to `limit` rows in the order from the position `from` on (empty: from
// the start), or, with `before`, the rows just before it, nearest first;
// restricted to the employee's rows (empty: all), and with `find`, to rows
// whose text columns contain it or whose generated key is it.
// `dateless_rows`: rows without a date may exist (ask with
// DatelessRowSql); without them the position needs no NULL tests, which
// keeps the index range plain.
std::string BrowseSql(const SqlDialect& d, const Editor& e, const std::string& employee,
                      const std::string& find, const BrowseOrder& order,
                      const ListPosition& from, bool before, int limit,
                      bool dateless_rows = false);
// One row of the employee's rows (empty: all) that has no date in the
// order's date column; a query that returns nothing when there is none.
std::string DatelessRowSql(const SqlDialect& d, const Editor& e, const std::string& employee,
                           const BrowseOrder& order);
