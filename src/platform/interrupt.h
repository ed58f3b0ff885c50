#pragma once

// What is left on the terminal when a signal ends the process (Ctrl-C,
// kill, a closed terminal): the progress line drawn on standard error
// without a line feed is blanked out first. The signal handling itself,
// which also removes the temporaries of replacements under way, lives with
// the file replacement (replace_file.cpp, replace_file_windows.cpp).

#include <cstddef>

namespace quillet::platform {

// From now on, a signal that ends the process first writes to standard
// error a carriage return, `columns` blanks and a carriage return; 0 writes
// nothing. Safe from any thread; the last call holds. The handler only
// reads this number and writes prepared blanks, so it stays safe to run
// inside a signal.
void EraseOnSignal(std::size_t columns);

}  // namespace quillet::platform
