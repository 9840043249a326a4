/* A host in strict C99 (-std=c99 -pedantic -Werror) that includes the installed velandrix.h and
 * velandrix_ext.h and calls each of their twenty-four exports once, checking each answer.
 *
 *     every_export PATH_OF_PELCO_PELCO-D.txt */
#include <stdio.h>
#include <string.h>

#include "velandrix.h"
#include "velandrix_ext.h"

/* Counts the checks that failed. A failed check does not stop the run, so one run can name several
   exports, and main turns a count other than 0 into exit status 1. */
static int failures = 0;

/* Prints the export's name and returns, so the calls after a failed check still run on whatever
   handle state and buffers it left behind. A failed load can therefore bring further messages from
   the checks that need that definition. */
static void expect(int ok, const char* export_name) {
    if (!ok) {
        fprintf(stderr, "%s did not answer as expected\n", export_name);
        ++failures;
    }
}

/* The length is compared first, so memcmp runs just when both lengths agree. The cast keeps the
   comparison signed: a negative length from an export cannot match. Bytes of the buffer after the
   length are not looked at. */
static int same_bytes(const uint8_t* bytes, int32_t length, const uint8_t* expected,
                      size_t expected_length) {
    return length == (int32_t)expected_length && memcmp(bytes, expected, expected_length) == 0;
}

int main(int argc, char** argv) {
    /* The last byte of the three Pelco-D frames is the sum of bytes 2 to 6, modulo 256: here 05 +
       00 + 04 + 0C + 00 = 15, in hexadecimal. */
    static const uint8_t pan_left[] = {0xFF, 0x05, 0x00, 0x04, 0x0C, 0x00, 0x15};
    static const uint8_t half_left[] = {0xFF, 0x05, 0x00, 0x04, 0x20, 0x00, 0x29};
    static const uint8_t zoom_speed[] = {0xFF, 0x01, 0x00, 0x25, 0x00, 0x02, 0x28};
    /* Pan 801 is 0x0321 and travels low byte first as 21 03; tilt 123 is 7B 00. The last byte is
       the exclusive-or of the nine before it, 1B. */
    static const uint8_t target[] = {0x01, 0x00, 0xC2, 0x21, 0x03, 0x7B, 0x00, 0xBC, 0x3D, 0x1B};
    static const uint8_t request[] = {0x01, 0x00, 0xC3, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC2};
    static const uint8_t pan_reply[] = {0x00, 0x01, 0x09, 0x21, 0x03, 0x2A};
    static const char small[] = "[ATTRIBUTES]\nCHECKSUM;$D\n[A]\nF;1;0;0x07\nG";
    uint32_t line = 0;
    CPTZInterface* h = PTZOpenInterface();
    uint8_t bytes[128];
    uint8_t motion[VELANDRIX_MOTION_BYTES];
    int32_t lengths[VELANDRIX_MOTION_FRAMES];
    int32_t length = 0;
    char text[256];
    uint32_t size = sizeof text;
    int32_t pan = 0, tilt = 0, zoom = 0;
    float pan_degrees = 0.0f, tilt_degrees = 0.0f, zoom_percent = 0.0f;

    /* Exit status 2 marks a run that could not start, apart from 1 for failed checks. */
    if (argc < 2 || h == NULL) {
        fprintf(stderr, "usage: every_export PATH_OF_PELCO_PELCO-D.txt\n");
        return 2;
    }
    expect(PTZLoadProtocolFile(h, 1, argv[1]) == 1, "PTZLoadProtocolFile");
    expect(PTZGetCommand(h, 2, 5, 1, 0, bytes, &length) == 1 &&
               same_bytes(bytes, length, pan_left, sizeof pan_left),
           "PTZGetCommand");
    expect(PTZGetCommandExt(h, "ZOOMSPEED", 1, 3, 0, bytes, &length) == 1 &&
               same_bytes(bytes, length, zoom_speed, sizeof zoom_speed),
           "PTZGetCommandExt");
    expect(PTZGetCommandStr(h, 40, text) == 1 && strcmp(text, "MOVEDOWNRIGHT") == 0,
           "PTZGetCommandStr");
    /* The size goes in as the room in the buffer and comes back as the bytes used, terminator
       included: 51 characters and the zero byte make 52. */
    expect(PTZEnumerateFunction(h, text, &size) == 1 &&
               strcmp(text, "8,PANTILT,MOVE,ZOOM,ZOOMSPEED,FOCUS,IRIS,PRESET,OSD") == 0 &&
               size == 52,
           "PTZEnumerateFunction");
    /* The variable pan is borrowed here for the number of frames written. One moving axis gives
       one frame, found at the start of motion with its length in lengths[0]. */
    expect(velandrix_velocity(h, 5, -0.5f, 0.0f, 0.0f, motion, lengths, &pan) == 1 && pan == 1 &&
               same_bytes(motion, lengths[0], half_left, sizeof half_left),
           "velandrix_velocity");
    expect(PTZUnloadProtocol(h) == 1, "PTZUnloadProtocol");

    expect(PTZLoadProtocolRS(h, 1, "DynaColor_DynaColor") == 1, "PTZLoadProtocolRS");
    PTZDegreeToUnit(h, 180.0f, 45.0f, 50.0f, &pan, &tilt, &zoom);
    expect(pan == 801 && tilt == 123 && zoom == 19, "PTZDegreeToUnit");
    PTZUnitToDegree(h, 801, 123, 19, &pan_degrees, &tilt_degrees, &zoom_percent);
    /* Unit 801 does not return to exactly 180 degrees, since 180 gave 800.5 before rounding: 800 /
       1599 * 360 is about 180.11. Tilt and zoom fall on whole units and come back exact. */
    expect(pan_degrees > 180.10f && pan_degrees < 180.12f && tilt_degrees == 45.0f &&
               zoom_percent == 50.0f,
           "PTZUnitToDegree");
    expect(PTZGetAbsPTZCommand(h, "SETABSOLUTEPTZ", 0, 0, 0, 180.0f, 45.0f, 50.0f, bytes,
                               &length) == 1 &&
               same_bytes(bytes, length, target, sizeof target),
           "PTZGetAbsPTZCommand");
    expect(PTZGetAbsPTZCommandByUnit(h, "SETABSOLUTEPTZ", 0, 0, 0, 801, 123, 19, bytes, &length) ==
                   1 &&
               same_bytes(bytes, length, target, sizeof target),
           "PTZGetAbsPTZCommandByUnit");
    expect(PTZGetRequestAbsPTZCommand(h, 0, bytes, &length) == 1 &&
               same_bytes(bytes, length, request, sizeof request),
           "PTZGetRequestAbsPTZCommand");
    /* Sentinels: the reply holds a pan frame alone, so tilt and zoom must still be -1 after the
       call. */
    pan = tilt = zoom = -1;
    expect(PTZGetUnitFromBuffer(h, pan_reply, (int32_t)sizeof pan_reply, &pan, &tilt, &zoom) == 1 &&
               pan == 801 && tilt == -1 && zoom == -1,
           "PTZGetUnitFromBuffer");

    /* Needs setting again before each call that takes it, because the previous call left its own
       byte count there. */
    size = sizeof text;
    expect(PTZEnumerateVender(h, text, &size) == 1 && strncmp(text, "31,RQ-3301,", 11) == 0 &&
               size == 231,
           "PTZEnumerateVender");
    size = sizeof text;
    expect(PTZEnumerateProtocol(h, "Pelco", text, &size) == 1 &&
               strcmp(text, "4,Pelco-D,Pelco-P,Pelco-P-V1,Pelco-P-V2") == 0,
           "PTZEnumerateProtocol");
    expect(PTZGetVenderStr(h, 4, text) == 1 && strcmp(text, "LK-2101") == 0, "PTZGetVenderStr");
    expect(PTZGetProtocolStr(h, 2, text) == 1 && strcmp(text, "Kampro") == 0, "PTZGetProtocolStr");
    expect(PTZGetVenderProtocolStr(h, 55, text) == 1 && strcmp(text, "VCL_VCL") == 0,
           "PTZGetVenderProtocolStr");

    /* The text without its last line "G", which holds no ";". */
    expect(velandrix_load_text(h, 1, small, (uint32_t)(sizeof small - 2)) == 1,
           "velandrix_load_text");
    size = sizeof text;
    expect(velandrix_functions(h, text, &size) == 1 && strcmp(text, "1,F;0;A;1") == 0 && size == 10,
           "velandrix_functions");
    /* One byte more than in the accepted load brings "G" in, and the load must now be refused. */
    expect(velandrix_load_text(h, 1, small, (uint32_t)(sizeof small - 1)) == 0,
           "velandrix_load_text");
    size = sizeof text;
    /* Asked right after the refused load, whose line number and reason it reports. */
    expect(velandrix_last_load_error(h, &line, text, &size) == 1 && line == 5 &&
               strcmp(text, "the line is neither a section header nor holds \";\"") == 0,
           "velandrix_last_load_error");
    expect(strcmp(velandrix_version(), "1.0.0") == 0, "velandrix_version");
    PTZCloseInterface(h);

    if (failures == 0) {
        printf("all twenty-four exports answered\n");
    }
    return failures == 0 ? 0 : 1;
}
