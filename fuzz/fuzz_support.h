// What the fuzz targets share: handles, a definition file per process, guarded output buffers
// and a reader that turns the fuzzer's bytes into choices.
#ifndef VELANDRIX_FUZZ_FUZZ_SUPPORT_H
#define VELANDRIX_FUZZ_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "velandrix.h"
#include "velandrix_ext.h"

namespace velandrix_fuzz {

// Stops the program with a message: the fuzzer records the input as a crash.
[[noreturn]] void Fail(const char* what);

inline void Check(bool condition, const char* what) {
    if (!condition) {
        Fail(what);
    }
}

// An open interface handle, closed at the end of its scope.
class Handle {
  public:
    Handle() : h_(PTZOpenInterface()) { Check(h_ != nullptr, "PTZOpenInterface gave null"); }
    ~Handle() { PTZCloseInterface(h_); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    CPTZInterface* get() const { return h_; }
    // Closes the handle and opens a new one.
    void Reopen();

  private:
    CPTZInterface* h_;
};

// A file in the temporary directory, named after the process and `tag`, rewritten by Write and
// removed at the end of the scope.
class TempFile {
  public:
    explicit TempFile(std::string_view tag);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    void Write(std::string_view bytes) const;
    const char* Path() const { return path_.c_str(); }

  private:
    std::string path_;
};

// Loads `text` as a definition file through PTZLoadProtocolFile.
uint8_t LoadText(CPTZInterface* h, int32_t deviceAddress, const TempFile& file,
                 std::string_view text);

// An output buffer of a documented size with guard bytes after it, all filled with a sentinel.
class GuardedBuffer {
  public:
    static constexpr uint8_t kSentinel = 0xA5;
    static constexpr std::size_t kGuardBytes = 64;

    explicit GuardedBuffer(std::size_t size) : size_(size), bytes_(size + kGuardBytes, kSentinel) {}

    uint8_t* data() { return bytes_.data(); }
    const uint8_t* data() const { return bytes_.data(); }
    char* text() { return reinterpret_cast<char*>(bytes_.data()); }
    std::size_t size() const { return size_; }
    uint8_t operator[](std::size_t i) const { return bytes_[i]; }

    // The bytes from `from` to the end of the guard still hold the sentinel.
    bool UntouchedFrom(std::size_t from) const;
    bool Untouched() const { return UntouchedFrom(0); }
    // The length of the NUL-terminated text at the start, or size() when there is no NUL in it.
    std::size_t TextLength() const;

  private:
    std::size_t size_;
    std::vector<uint8_t> bytes_;
};

// The documented sizes of the export buffers.
constexpr std::size_t kCommandBufferSize = 1020;  // PTZGetCommand, PTZGetCommandExt
constexpr std::size_t kMaxRelativeCommandBytes = 127;
constexpr std::size_t kAbsoluteBufferSize = 128;  // the three absolute-command exports
constexpr std::size_t kFunctionNameSize = 14;     // PTZGetCommandStr
constexpr std::size_t kVendorNameSize = 13;       // PTZGetVenderStr
constexpr std::size_t kProtocolNameSize = 11;     // PTZGetProtocolStr
constexpr std::size_t kDefinitionNameSize = 20;   // PTZGetVenderProtocolStr

// The checked calls of the exports with output buffers: each gives the buffer a guard, checks
// that nothing is written beyond the documented size (or beyond what the result reports) and
// nothing at all on result 0, and returns the result. `written` receives what was written.
uint8_t CheckedCommand(CPTZInterface* h, int32_t functionId, int32_t address, int32_t param1,
                       int32_t param2, std::vector<uint8_t>* written = nullptr);
uint8_t CheckedCommandExt(CPTZInterface* h, const char* name, int32_t address, int32_t param1,
                          int32_t param2, std::vector<uint8_t>* written = nullptr);
uint8_t CheckedAbsolute(CPTZInterface* h, const char* name, int32_t param1, int32_t zoomMode,
                        uint8_t counterClockwise, float pan, float tilt, float zoom);
uint8_t CheckedAbsoluteByUnit(CPTZInterface* h, const char* name, int32_t param1, int32_t zoomMode,
                              uint8_t counterClockwise, int32_t pan, int32_t tilt, int32_t zoom);
uint8_t CheckedRequest(CPTZInterface* h, int32_t param1);
// velandrix_velocity, its buffer of VELANDRIX_MOTION_BYTES and its lengths guarded: one or two
// frames of 1..1019 bytes that end where their lengths say, nothing written on 0; asked twice,
// the kept motion is the one built. `written` receives the frames one after another.
uint8_t CheckedVelocity(CPTZInterface* h, int32_t address, float pan, float tilt, float zoom,
                        std::vector<uint8_t>* written = nullptr);
// The exports that write a name: PTZGetCommandStr, PTZGetVenderStr, PTZGetProtocolStr,
// PTZGetVenderProtocolStr.
using NameExport = uint8_t (*)(CPTZInterface*, int32_t, char*);
uint8_t CheckedName(NameExport name, std::size_t documentedSize, CPTZInterface* h, int32_t index);
// The list exports, with a buffer of `size` bytes: PTZEnumerateFunction, PTZEnumerateVender and
// PTZEnumerateProtocol (with `vendor`).
uint8_t CheckedFunctionList(CPTZInterface* h, uint32_t size);
uint8_t CheckedVendorList(CPTZInterface* h, uint32_t size);
uint8_t CheckedProtocolList(CPTZInterface* h, const char* vendor, uint32_t size);
// The conversions with every output present, and with one of them null (`nullOutput` 0..2),
// which must leave the others unwritten.
void CheckedDegreeToUnit(CPTZInterface* h, float pan, float tilt, float zoom, int nullOutput = -1);
void CheckedUnitToDegree(CPTZInterface* h, int32_t pan, int32_t tilt, int32_t zoom,
                         int nullOutput = -1);
// Reply decoding over a copy of `bytes` in a heap block of exactly their size, with `count`
// (at most their size, or negative) given to the export.
uint8_t CheckedUnitsFromBuffer(CPTZInterface* h, std::string_view bytes, int32_t count);

// Choices taken from the front of the fuzzer's bytes; zeros once they run out.
class ByteReader {
  public:
    ByteReader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool Empty() const { return position_ >= size_; }
    uint8_t Byte();
    uint32_t Word();
    // One of `count` choices.
    std::size_t Choice(std::size_t count) { return count == 0 ? 0 : Byte() % count; }
    // Up to `maximum` bytes, as many as the next byte says.
    std::string_view Bytes(std::size_t maximum);
    // The bytes up to the next line feed (not included) or the end.
    std::string_view Line();
    std::string_view Rest();

  private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// Edge values of the argument types.
const std::vector<int32_t>& EdgeIntegers();
const std::vector<float>& EdgeFloats();

// The names of the built-in definitions, as PTZGetVenderProtocolStr gives them.
const std::vector<std::string>& BuiltInNames();

}  // namespace velandrix_fuzz

#endif
