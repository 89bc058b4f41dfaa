#pragma once

#include <QString>
#include <stdexcept>

namespace wadrin {

// Every error of the system carries the message the user sees in the error box.
class Error : public std::runtime_error {
  public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// A text that does not convert to the value asked for.
class ConversionError : public Error {
  public:
    using Error::Error;
};

// An error's text as the user sees it, in the error box or wherever a program without a window
// says it: the message with a full stop appended when its last character has a higher code than
// the full stop.
QString errorBoxText(const QString& message);

// "'%s' is not a valid integer value" for a text that is no 32-bit signed integer.
int toInt32(const QString& text);

}  // namespace wadrin
