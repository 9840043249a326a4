// Definitions the absolute-positioning tests run on: built-in texts and texts given inline.
#ifndef VELANDRIX_TESTS_POSITION_POSITION_DEFINITIONS_H
#define VELANDRIX_TESTS_POSITION_POSITION_DEFINITIONS_H

#include <gtest/gtest.h>

#include <string_view>

#include "definition/protocol.h"

namespace velandrix::position_test {

// Built-in texts with ranges: VISCA (pan -8178..8178 over 355 degrees, tilt -1224..3671 over
// 115, zoom 0..0), DynaColor (pan 1..1600 over 360, tilt 23..223 over 90, zoom 1..37, reply
// frames), Pelco-D (zoom 1..100 only).
inline constexpr std::string_view kVisca = "SONY_VISCA";
inline constexpr std::string_view kDynaColor = "DYNACOLOR_DYNACOLOR";
inline constexpr std::string_view kPelcoD = "PELCO_PELCO-D";
// A zoom range and no pan or tilt range, as no built-in text has.
inline constexpr std::string_view kZoomRangeOnly =
    "[ATTRIBUTES]\nADDRIDSTART; 1\nADDRIDPOS; 2\nZMAX; 100\nZMIN; 1\n[ZOOM]\n"
    "ZOOMIN; 1; 0;0xFF,0x01,0x00,0x20,0x00,0x00,0x21\n";

// A failed parse fails the calling test.
inline CProtocol ParseBuiltIn(std::string_view name) {
    CProtocol protocol;
    EXPECT_TRUE(protocol.ParseBuiltIn(name)) << name;
    return protocol;
}

inline CProtocol ParseText(std::string_view text) {
    CProtocol protocol;
    EXPECT_TRUE(protocol.ParseText(text)) << text;
    return protocol;
}

}  // namespace velandrix::position_test

#endif
