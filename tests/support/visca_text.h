// A definition text whose commands all start with one header byte, PANTILTHOME 0 and ZOOMSTOP 0
// as VISCA writes them (01 06 04 and 01 04 07 00), without an address place or a check byte:
// for the tests that each layer tells a VISCA header from another byte by the same rule.
#ifndef VELANDRIX_TESTS_SUPPORT_VISCA_TEXT_H
#define VELANDRIX_TESTS_SUPPORT_VISCA_TEXT_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace velandrix::test {

inline std::string TextWithHeader(uint8_t header) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "[ATTRIBUTES]\nCHECKSUM; $D\nPANEL; MOVE,ZOOM\n[MOVE]\n"
                  "PANTILTHOME; 0; 0;0x%02X,0x01,0x06,0x04,0xFF\n[ZOOM]\n"
                  "ZOOMSTOP; 0; 0;0x%02X,0x01,0x04,0x07,0x00,0xFF\n",
                  header, header);
    return text;
}

// The headers the tests try: cameras 1, 3 and 7 and the broadcast, which are VISCA, and bytes
// beside them that are not.
struct HeaderCase {
    uint8_t header;
    bool visca;
};
constexpr HeaderCase kHeaderCases[] = {{0x81, true},  {0x83, true},  {0x87, true},
                                       {0x88, true},  {0x80, false}, {0x89, false},
                                       {0x8A, false}, {0x8F, false}, {0x90, false}};

}  // namespace velandrix::test

#endif
