// Texts of the command line and of messages made fit for one line of a terminal.
#pragma once

#include <string>
#include <string_view>

namespace voluscope {

// `text` fit for one line of a terminal: control characters (C0, DEL and C1) and bytes that
// are not UTF-8 are written as escapes (\n, \t, \x1b, \u009b), so that a line break cannot
// split the line and an escape sequence cannot reach the terminal. With `shorten`, a long
// text keeps only both ends (60 characters each), joined by "...".
std::string shownText(std::string_view text, bool shorten = true);

// A message of several lines (a message box's text) as one line: its non-empty lines,
// trimmed, joined by blanks, with control characters escaped.
std::string oneLine(std::string_view text);

} // namespace voluscope
