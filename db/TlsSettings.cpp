/*
 * Translates between SslMode values and the names MySQL clients use for them, through one table
 * that serves both directions.
 */
#include "TlsSettings.h"

#include <array>
#include <utility>

namespace wadrin {

namespace {

const std::array<std::pair<SslMode, const char*>, 5> kNames = {{
    {SslMode::Disabled, "DISABLED"},
    {SslMode::Preferred, "PREFERRED"},
    {SslMode::Required, "REQUIRED"},
    {SslMode::VerifyCa, "VERIFY_CA"},
    {SslMode::VerifyIdentity, "VERIFY_IDENTITY"},
}};

}  // namespace

// Trims the text and compares it without regard to letter case, so " verify_ca " gives VerifyCa;
// any other text gives nothing.
std::optional<SslMode> sslModeFromName(const QString& name) {
    const QString wanted = name.trimmed();
    for (const auto& [mode, text] : kNames) {
        if (wanted.compare(QLatin1String(text), Qt::CaseInsensitive) == 0) return mode;
    }
    return std::nullopt;
}

QString sslModeName(SslMode mode) {
    for (const auto& [m, text] : kNames) {
        if (m == mode) return QLatin1String(text);
    }
    return QString();
}

}  // namespace wadrin
