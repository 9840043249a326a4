/*
 * Velandrix: the bytes that make a PTZ camera on a serial line do something.
 *
 * A host opens an interface handle, loads one protocol definition into it (built in, by name,
 * or from a file) and asks for commands. The library never touches a device: every command is
 * written into a buffer of the caller's, and sending it is the host's business.
 *
 * Conventions shared by every function:
 * - Results are 1 for done and 0 for not done; there are no error codes or messages. On result
 *   0 no output argument is written.
 * - A null handle is accepted everywhere. Functions with a result answer it with 0 and write
 *   nothing (PTZUnloadProtocol answers 1: after it nothing is loaded, which is true);
 *   PTZCloseInterface and the two conversion functions do nothing.
 * - Texts passed in are NUL-terminated; a null text reads as an empty one.
 * - Names of definitions (built-in set) ignore ASCII letter case; function names, attribute
 *   names and vendor names compare byte for byte.
 * - Limits: a definition line holds at most 1023 characters, a relative command at most 127
 *   bytes, an absolute command at most 128 bytes, a function name at most 127 characters.
 * - Threads: handles share nothing and may be used on different threads at the same time;
 *   calls on one handle must not overlap (even conversions and reply decoding write the handle).
 */
#ifndef VELANDRIX_H
#define VELANDRIX_H

#include <stdint.h>

#if defined(_WIN32)
#if defined(VELANDRIX_BUILDING)
#define VELANDRIX_API __declspec(dllexport)
#else
#define VELANDRIX_API __declspec(dllimport)
#endif
#else
#define VELANDRIX_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The interface handle: one loaded definition and what the library derives from it. */
typedef struct CPTZInterface CPTZInterface;

/* Creates a handle with nothing loaded; null when no memory can be had. */
VELANDRIX_API CPTZInterface* PTZOpenInterface(void);

/* Destroys a handle and everything it holds; a null handle is ignored. */
VELANDRIX_API void PTZCloseInterface(CPTZInterface* h);

/* Loads the built-in definition `name` (ASCII case ignored, e.g. "Pelco_Pelco-D"); deviceAddress
 * is the camera address that absolute commands and position requests carry and that position
 * replies must come from. Whatever was loaded before is dropped
 * first, also when the load fails. 1 when the whole text was read; 0 otherwise (a refused line
 * leaves the lines before it loaded, answering lookups, with no cached attributes). */
VELANDRIX_API uint8_t PTZLoadProtocolRS(CPTZInterface* h, int32_t deviceAddress, const char* name);

/* As PTZLoadProtocolRS for the definition file at `path`. A line longer than 1023 characters
 * (tabs and carriage returns not counted) makes the load fail. */
VELANDRIX_API uint8_t PTZLoadProtocolFile(CPTZInterface* h, int32_t deviceAddress,
                                          const char* path);

/* Drops the loaded definition. Always 1. */
VELANDRIX_API uint8_t PTZUnloadProtocol(CPTZInterface* h);

/* Writes the command of function `functionId` (2..40, see PTZGetCommandStr) for camera
 * `address` with first parameter `param1` (param2 is ignored). Writes at most 127 bytes into
 * `buffer` and their count into `*length`; for a text-command definition the text and its NUL
 * (at most 1020 bytes), with the text's length. 0 for an address the definition does not carry:
 * outside 1 to its highest address (ADDRIDMAX, e.g. 7 for VISCA). Below it the address byte is
 * the low 8 bits of address + ADDRIDSTART - 1, so an address beyond 0..255 of its byte gives the
 * byte of another camera (the velandrix tool refuses such addresses). */
VELANDRIX_API uint8_t PTZGetCommand(CPTZInterface* h, int32_t functionId, int32_t address,
                                    int32_t param1, int32_t param2, uint8_t* buffer,
                                    int32_t* length);

/* As PTZGetCommand with the function named as in the definition (at most 127 characters). */
VELANDRIX_API uint8_t PTZGetCommandExt(CPTZInterface* h, const char* functionName, int32_t address,
                                       int32_t param1, int32_t param2, uint8_t* buffer,
                                       int32_t* length);

/* Writes the name of `functionId` with its NUL into `name` (room for 14 bytes). 0 for an
 * identifier outside 2..40. */
VELANDRIX_API uint8_t PTZGetCommandStr(CPTZInterface* h, int32_t functionId, char* name);

/* Writes the function groups of the loaded definition as a list text ("3,PANTILT,ZOOM,FOCUS";
 * "0" for none) into `buffer`. `*length` is the buffer's size on entry and the bytes written,
 * NUL included, on return; a text that does not fit is cut to size-1 characters and a NUL.
 * 0 when `*length` is 0. */
VELANDRIX_API uint8_t PTZEnumerateFunction(CPTZInterface* h, char* buffer, uint32_t* length);

/* Converts degrees and a zoom percentage into device units by the ranges of the loaded
 * definition, read afresh after every load or unload (0 degrees is the unit minimum; pan and tilt
 * are clamped to their range, zoom is not). Values round to the nearest unit, halves away from
 * zero, in both directions of the axis; NaN gives 0. A null output: nothing is written. */
VELANDRIX_API void PTZDegreeToUnit(CPTZInterface* h, float pan, float tilt, float zoom,
                                   int32_t* panUnit, int32_t* tiltUnit, int32_t* zoomUnit);

/* Converts device units back into degrees (clamped to the degree range) and a zoom percentage;
 * 0 for an empty unit range. A null output: nothing is written. */
VELANDRIX_API void PTZUnitToDegree(CPTZInterface* h, int32_t panUnit, int32_t tiltUnit,
                                   int32_t zoomUnit, float* pan, float* tilt, float* zoom);

/* Builds the absolute-position command `name` (first parameter `param1`) for a target in degrees
 * and zoom percent, addressed to the device address given at load. zoomMode 0 takes the zoom
 * bytes from the definition's zoom table; any other value sends 0x00. counterClockwise exactly 1
 * sets the definition's counter-clockwise mask. Writes at most 128 bytes into `buffer` and their
 * count into `*length`. 0 for a null argument, no such line (or an empty one), a device address
 * the definition does not carry (see PTZGetCommand), or a command the 128 bytes cannot hold
 * (more items, an address position outside 1..128, ADDRIDSTART unread). A template of several
 * frames (Pelco-D's pan and tilt positions) gives its frames one after another in `buffer`, each
 * with its own address and check bytes, and `*length` counts the bytes of every frame; the 128
 * bytes hold them all, and nothing is written when the template cannot be built. */
VELANDRIX_API uint8_t PTZGetAbsPTZCommand(CPTZInterface* h, const char* name, int32_t param1,
                                          int32_t zoomMode, uint8_t counterClockwise, float pan,
                                          float tilt, float zoom, uint8_t* buffer, int32_t* length);

/* As PTZGetAbsPTZCommand with the target in device units (only their low 16 bits are sent); an
 * empty line is built as one 0x00 byte. */
VELANDRIX_API uint8_t PTZGetAbsPTZCommandByUnit(CPTZInterface* h, const char* name, int32_t param1,
                                                int32_t zoomMode, uint8_t counterClockwise,
                                                int32_t pan, int32_t tilt, int32_t zoom,
                                                uint8_t* buffer, int32_t* length);

/* Builds the position request REQUESTABSOLUTEPTZ `param1` as PTZGetAbsPTZCommandByUnit does. */
VELANDRIX_API uint8_t PTZGetRequestAbsPTZCommand(CPTZInterface* h, int32_t param1, uint8_t* buffer,
                                                 int32_t* length);

/* Finds position reply frames in the `count` received bytes at `data` by the loaded definition's
 * reply templates and writes the units of each axis that a found frame gives (pan and tilt of a
 * VISCA pan-tilt reply both; an axis whose placeholders a template lacks is not written); the
 * other outputs keep their values. Where replies carry the camera's address, only frames of the
 * device address count. Values of an axis whose range reaches below 0 are signed 16-bit. Reads
 * no byte outside the `count`. 1 whether or not a frame was found; 0 for null data, a count of 0
 * or less, or a null output. */
VELANDRIX_API uint8_t PTZGetUnitFromBuffer(CPTZInterface* h, const uint8_t* data, int32_t count,
                                           int32_t* pan, int32_t* tilt, int32_t* zoom);

/* Writes the vendor list text ("31,RQ-3301,...", 231 bytes) by the rule of
 * PTZEnumerateFunction. */
VELANDRIX_API uint8_t PTZEnumerateVender(CPTZInterface* h, char* buffer, uint32_t* length);

/* Writes the list text of the protocols of the first vendor whose name begins with `vendor`
 * (case matters; "0" when none does) by the rule of PTZEnumerateFunction. 0 for a null vendor. */
VELANDRIX_API uint8_t PTZEnumerateProtocol(CPTZInterface* h, const char* vendor, char* buffer,
                                           uint32_t* length);

/* Writes the vendor of index 4..29 with its NUL (room for 13 bytes); 0 for other indexes. */
VELANDRIX_API uint8_t PTZGetVenderStr(CPTZInterface* h, int32_t index, char* name);

/* Writes the protocol of index 2..23 with its NUL (room for 11 bytes); 0 for other indexes. */
VELANDRIX_API uint8_t PTZGetProtocolStr(CPTZInterface* h, int32_t index, char* name);

/* Writes the built-in definition name of index 4..55 with its NUL (room for 20 bytes); 0 for
 * other indexes. */
VELANDRIX_API uint8_t PTZGetVenderProtocolStr(CPTZInterface* h, int32_t index, char* name);

#ifdef __cplusplus
}
#endif

#endif /* VELANDRIX_H */
