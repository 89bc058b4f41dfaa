#pragma once

#include <gtest/gtest.h>
#include <iconv.h>

#include <QString>
#include <string_view>

namespace wadrin::test {

// The text that Windows-1256 bytes stand for, by glibc's own CP1256 table: a second source,
// independent of the program's conversion. Every byte of the code page is defined there.
inline QString windows1256ByIconv(std::string_view bytes) {
    QString text;
    const iconv_t cd = iconv_open("UTF-16LE", "CP1256");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "glibc iconv has no CP1256";
        return text;
    }
    for (const char byte : bytes) {
        char in = byte;
        char16_t out[2] = {};
        char* inPtr = &in;
        char* outPtr = reinterpret_cast<char*>(out);
        std::size_t inLeft = 1;
        std::size_t outLeft = sizeof out;
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
            outLeft != sizeof out - sizeof(char16_t)) {
            ADD_FAILURE() << "iconv cannot convert byte " << int(static_cast<unsigned char>(byte));
            text.append(QChar::ReplacementCharacter);
            continue;
        }
        text.append(QChar(out[0]));
    }
    iconv_close(cd);
    return text;
}

}  // namespace wadrin::test
