#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace wadrin {

// Texts travel to and from the database as single-byte text in the workstation's ANSI code page
// (Windows-1256 here). Characters that the code page lacks become '?'.
std::string toAnsi(const QString& text);
QString fromAnsi(std::string_view bytes);

}  // namespace wadrin
