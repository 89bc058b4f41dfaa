/*
 * Reads the machine's local clock as a DateTimeValue.
 */
#include "Clock.h"

namespace wadrin {

DateTimeValue SystemClock::now() const {
    return datetime::fromQDateTime(QDateTime::currentDateTime());
}

}  // namespace wadrin
