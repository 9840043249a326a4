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

/* The version of the library, "1.0.0"; a text of the library's own, never null. */
VELANDRIX_API const char* velandrix_version(void);

#ifdef __cplusplus
}
#endif

#endif /* VELANDRIX_EXT_H */
