/*
 * Velandrix extensions: what hosts asked for beyond the twenty PTZ functions of velandrix.h.
 *
 * The conventions of velandrix.h hold: results are 1 for done and 0 for not done, nothing is
 * written on 0, a null handle gets 0, and list texts follow the list buffer rule of
 * PTZEnumerateFunction (`*length` is the buffer's size on entry and the bytes written, NUL
 * included, on return; a text that does not fit is cut to size-1 characters and a NUL; 0 when
 * `*length` is 0).
 */
#ifndef VELANDRIX_EXT_H
#define VELANDRIX_EXT_H

#include <stdint.h>

#include "velandrix.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Loads a definition from the `size` bytes at `text` (a text in memory, which need not end with
 * a NUL), as PTZLoadProtocolFile loads a file; deviceAddress as there. A null text reads as an
 * empty one, which holds no definition. */
VELANDRIX_API uint8_t velandrix_load_text(CPTZInterface* h, int32_t deviceAddress, const char* text,
                                          uint32_t size);

/* Why the last load of the handle failed: the line at fault into `*line` (lines count from 1; 0
 * when no line is at fault, as for a file that cannot be read) and the reason, a text such as
 * "the line is neither a section header nor holds \";\"" or "No such file or directory", into
 * `reason` by the list buffer rule. 0 when the last load succeeded or nothing was loaded, or for
 * a null argument. */
VELANDRIX_API uint8_t velandrix_last_load_error(CPTZInterface* h, uint32_t* line, char* reason,
                                                uint32_t* length);

/* Writes the functions of the loaded definition as one list text by the list buffer rule: the
 * count, then one item a function name of its command sections, in the order the names first
 * stand in the text: "NAME;IDENTIFIER;GROUP;PARAMETERS", with the function's first identifier
 * (2..40) or 0 for a name without one, the first section the name stands in, and the first
 * parameters of its lines, ascending and separated by blanks
 * ("2,PANLEFT;2;PANTILT;1 2 3,ZOOMSPEED;0;ZOOM;0"). "0" when nothing is loaded. */
VELANDRIX_API uint8_t velandrix_functions(CPTZInterface* h, char* buffer, uint32_t* length);

/* The most frames velandrix_velocity gives, and the room its buffer needs: two frames of the
 * longest command, a text command of 1019 characters (two frames of byte commands, command types
 * 0 and 1, need 254 bytes). */
#define VELANDRIX_MOTION_FRAMES 2
#define VELANDRIX_MOTION_BYTES 2040

/* The frames that start the motion of a velocity for camera `address`: pan, tilt and zoom each
 * -1..1 (pan 1 right at full speed, tilt 1 up, zoom 1 in; 0 holds the axis still). The pan-tilt
 * frame is one of the eight directions, the zoom frame zoom in or out, each from the
 * definition's variable-speed line with each speed in proportion to its component (|v| times
 * the axis's highest speed, rounded half away from zero, at least its lowest, the turbo speed at
 * |v| = 1 where the definition has one), or where it has none from the line of the nearest fixed
 * speed; pan-tilt first (one frame of both moves' bytes ORed together where pan-tilt and zoom have
 * one stop, as every frame then sets every axis). 0 on every axis gives the stops of pan-tilt and
 * of zoom (one frame where both are the same bytes). Writes the frames one after another, without
 * terminators (a text command's frame is its characters), into `buffer` (room for
 * VELANDRIX_MOTION_BYTES bytes), their number into `*count` and the length of each into
 * lengths[0..count) (room for VELANDRIX_MOTION_FRAMES). 0 for a null argument, a component outside
 * -1..1 or not a number, an address the definition does not carry, and a motion whose frames the
 * definition does not build. */
VELANDRIX_API uint8_t velandrix_velocity(CPTZInterface* h, int32_t address, float pan, float tilt,
                                         float zoom, uint8_t* buffer, int32_t* lengths,
                                         int32_t* count);

/* The version of the library, "1.0.0"; a text of the library's own, never null. */
VELANDRIX_API const char* velandrix_version(void);

#ifdef __cplusplus
}
#endif

#endif /* VELANDRIX_EXT_H */
