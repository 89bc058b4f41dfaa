#pragma once

#include <string>

namespace wadrin::test {

// The trace texts as the Windows-1256 bytes that reach the database, in the hexadecimal that
// SQL's HEX() gives. Typed out by hand from the code page, not taken from the program's texts, so
// that a test compares the program's bytes with an independent record.
inline const std::string kStartUpActionHex = "CAD4DBEDE120C7E1E3E4D9E6E3C9";  // تشغيل المنظومة
inline const std::string kStartUpDetailHex =
    "CAD4DBEDE120C7E1C7EDCCC7D120C7E1C2E1ED";  // تشغيل الايجار الآلي
inline const std::string kPostingStartActionHex = "C8CFC7EDC920C7E1C7EDCCC7D1";  // بداية الايجار
inline const std::string kPostingStartDetailHex =
    "C7E1C8CFC120DDED20CAD3CCEDE120C7E1C7EDCCC7D1";  // البدء في تسجيل الايجار
inline const std::string kRoomActionHex = "C7EDCCC7D120C2E1ED";  // ايجار آلي
// The same two words drawn out with tatweel (0xDC).
inline const std::string kSummaryActionHex = "C7EDCCDCDCDCDCDCDCC7D120C2E1DCDCDCDCDCED";

// The details of a room's row and of the summary row when 14 March 2023 is posted.
inline const std::string kRoomDetailFor14March2023Hex =
    "466F722031342F30332F32303233";  // For 14/03/2023
inline const std::string kSummaryDetailFor14March2023Hex = "31342F30332F32303233";  // 14/03/2023

}  // namespace wadrin::test
