/* The public headers used from C: every export with a null handle gives its fixed answer and
 * writes nothing. */
#include <stdio.h>
#include <string.h>

#include "velandrix.h"
#include "velandrix_ext.h"

/* Counts the failed checks; main turns it into the exit status once the sweep has run to its end. */
static int failures = 0;

/* Reports and goes on instead of aborting, so one run names each export that gives a wrong answer. */
static void expect(int condition, const char* what) {
    if (!condition) {
        fprintf(stderr, "failed: %s\n", what);
        ++failures;
    }
}

static void null_handle_sweep(void) {
    uint8_t bytes[128];
    char text[64];
    /* The -7 is a seed that the checks at the end look for, so a write by one of the calls shows. */
    int32_t length = -7, pan = -7, tilt = -7, zoom = -7;
    /* Holds the real capacity of text, so a list export could not answer 0 merely for lack of
       room. */
    uint32_t size = sizeof text, line = 7;
    float fpan = -7.0f, ftilt = -7.0f, fzoom = -7.0f;
    memset(bytes, 0xAB, sizeof bytes);
    memset(text, 'x', sizeof text);

    PTZCloseInterface(NULL);
    expect(PTZLoadProtocolRS(NULL, 1, "PELCO_PELCO-D") == 0, "load built-in");
    expect(PTZLoadProtocolFile(NULL, 1, "x.txt") == 0, "load file");
    /* Unloading answers 1 on a null handle, where the loads answer 0. */
    expect(PTZUnloadProtocol(NULL) == 1, "unload");
    expect(PTZGetCommand(NULL, 2, 1, 1, 0, bytes, &length) == 0, "command");
    expect(PTZGetCommandExt(NULL, "PANLEFT", 1, 1, 0, bytes, &length) == 0, "command by name");
    expect(PTZGetCommandStr(NULL, 2, text) == 0, "function name");
    expect(PTZEnumerateFunction(NULL, text, &size) == 0, "function groups");
    /* The two conversions have no result checked here; only the seeds of their outputs tell
       whether they wrote. */
    PTZDegreeToUnit(NULL, 1.0f, 2.0f, 3.0f, &pan, &tilt, &zoom);
    PTZUnitToDegree(NULL, 1, 2, 3, &fpan, &ftilt, &fzoom);
    expect(
        PTZGetAbsPTZCommand(NULL, "SETABSOLUTEPTZ", 0, 0, 0, 1.0f, 2.0f, 3.0f, bytes, &length) == 0,
        "absolute command");
    expect(PTZGetAbsPTZCommandByUnit(NULL, "SETABSOLUTEPTZ", 0, 0, 0, 1, 2, 3, bytes, &length) == 0,
           "absolute command by unit");
    expect(PTZGetRequestAbsPTZCommand(NULL, 0, bytes, &length) == 0, "position request");
    expect(PTZGetUnitFromBuffer(NULL, bytes, 6, &pan, &tilt, &zoom) == 0, "reply");
    expect(PTZEnumerateVender(NULL, text, &size) == 0, "vendors");
    expect(PTZEnumerateProtocol(NULL, "Pelco", text, &size) == 0, "protocols");
    expect(PTZGetVenderStr(NULL, 4, text) == 0, "vendor name");
    expect(PTZGetProtocolStr(NULL, 2, text) == 0, "protocol name");
    expect(PTZGetVenderProtocolStr(NULL, 4, text) == 0, "definition name");
    /* The 15 is the byte count without the NUL: 4 for the header line and 11 for the function
       line. */
    expect(velandrix_load_text(NULL, 1, "[A]\nX;1;0;0x01\n", 15) == 0, "load text");
    expect(velandrix_last_load_error(NULL, &line, text, &size) == 0, "last load error");
    expect(velandrix_functions(NULL, text, &size) == 0, "functions");
    /* Here pan stands in for the frame count, so its seed guards that output too. */
    expect(velandrix_velocity(NULL, 1, 0.5f, 0.0f, 0.0f, bytes, &length, &pan) == 0, "velocity");
    expect(velandrix_version() != NULL && strcmp(velandrix_version(), "1.0.0") == 0, "version");

    /* One check after all calls is enough because they share these variables, though a failure
       does not say which export wrote. */
    expect(length == -7 && pan == -7 && tilt == -7 && zoom == -7, "integer outputs untouched");
    expect(fpan == -7.0f && ftilt == -7.0f && fzoom == -7.0f, "float outputs untouched");
    expect(size == sizeof text && line == 7 && text[0] == 'x' && bytes[0] == 0xAB,
           "buffers untouched");
}

int main(void) {
    null_handle_sweep();
    /* Returns 1, not the count, since a system that keeps only the low 8 bits of the status would
       turn 256 failures into success. */
    return failures == 0 ? 0 : 1;
}
