/*
 * Turns CSV text into rows of fields by scanning one character at a time, with a flag for being
 * inside quotes, so commas and line breaks between quotes stay in the field.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace wadrin::test {

// Splits CSV as RFC 4180 writes it: fields in quotes may hold commas and doubled quotes.
inline std::vector<QStringList> parseCsv(const QString& text) {
    std::vector<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one quote, and the second is skipped:
            // "a""b" gives a"b.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row << field;
            field.clear();
        } else if (c == u'\n') {
            row << field;
            field.clear();
            rows.push_back(row);
            row.clear();
        } else {
            field += c;
        }
    }
    return rows;
}

}  // namespace wadrin::test
