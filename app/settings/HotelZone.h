#pragma once

#include <QString>
#include <QTimeZone>
#include <optional>

namespace wadrin {

// The hotel's time zone: the setting [Posting] TimeZone, an IANA name such as Asia/Riyadh, read
// from the same files as the password. Nothing when no file holds it or it is empty: then the
// machine's zone is the hotel's. Raises Error naming the name and its file when no such zone is
// known.
std::optional<QTimeZone> hotelTimeZone();

// Where the hotel's time zone comes from, for a person: "[Posting] TimeZone in <file>", or "the
// machine's" when no file sets it.
QString hotelTimeZoneOrigin();

}  // namespace wadrin
