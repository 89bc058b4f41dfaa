#pragma once

#include <QString>

namespace wadrin {

// The one line that shows how the program is called.
QString usageLine();

// The text of --help.
QString helpText();

}  // namespace wadrin
