// A definition text whose pan-tilt moves cannot be stopped: no PANTILTSTOP and no parameter-0
// lines; its zoom has its stop line. For the tests that every tool refuses such a move.
#ifndef VELANDRIX_TESTS_SUPPORT_NO_STOP_TEXT_H
#define VELANDRIX_TESTS_SUPPORT_NO_STOP_TEXT_H

namespace velandrix::testing {

constexpr const char kNoPanTiltStopText[] =
    "[ATTRIBUTES]\nCHECKSUM; $D\n"
    "[PANTILT]\nPANLEFT; 1; 0;0xA0,0x01\nPANRIGHT; 1; 0;0xA0,0x02\n"
    "TILTUP; 1; 0;0xA0,0x03\nTILTDOWN; 1; 0;0xA0,0x04\n"
    "[ZOOM]\nZOOMIN; 1; 0;0xA0,0x10\nZOOMOUT; 1; 0;0xA0,0x11\nZOOMSTOP; 0; 0;0xA0,0x12\n";

constexpr const char kNoPanTiltStopMessage[] =
    "PANLEFT has no stop: neither PANTILTSTOP nor PANLEFT 0";

}  // namespace velandrix::testing

#endif
