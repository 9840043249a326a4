/*
 * Calls the library's exports on behalf of the fuzz targets and aborts the process when an answer
 * breaks the rules checked here. Most wrappers follow one path: fill a guarded buffer and preset
 * the outputs, make the call, then compare what was written with the result. A refusal must leave
 * buffer and outputs as they were, while a success must stay inside the length it reports. Beside
 * the wrappers stand the means to feed them: a temporary file through which texts are loaded, a
 * reader that cuts raw input into values, and tables of edge values and built-in names.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>

namespace velandrix_fuzz {
namespace {

// Preset into the outputs before a call; an output that still holds its preset afterwards counts
// as not written. The length preset is negative, so it can never pass for a real length.
constexpr int32_t kUnsetLength = -7777;
constexpr int32_t kUnsetUnit = -7778;
constexpr float kUnsetFloat = -7779.0f;

// The leading count of a list text and its number of commas agree when the text is whole.
bool ListCountMatches(std::string_view text) {
    // "2,A,B" passes with count 2 and two commas, and "0" passes with none. A text that does not
    // start with a digit fails through i == 0.
    std::size_t count = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        count = count * 10 + static_cast<std::size_t>(text[i] - '0');
    }
    std::size_t commas = 0;
    for (char c : text) {
        commas += c == ',' ? 1 : 0;
    }
    return i > 0 && count == commas;
}

// The checks of a list export called with a buffer of `size` bytes.
uint8_t CheckList(uint8_t result, const GuardedBuffer& buffer, uint32_t size, uint32_t length) {
    // length came in as the buffer size, so a refusal has to leave it equal to size, not at an
    // unset marker as in the command checks.
    if (result == 0) {
        Check(buffer.Untouched() && length == size, "a refused list wrote something");
        return result;
    }
    // The reported length includes the NUL, hence at least 1 even for an empty text. A list of
    // size 0 has no room for that NUL and can only be refused.
    Check(size > 0 && length >= 1 && length <= size, "a list length outside the buffer");
    Check(buffer.TextLength() == length - 1, "a list text without its NUL at length - 1");
    Check(buffer.UntouchedFrom(length), "a list wrote beyond its length");
    // A text that fills the buffer exactly may have been cut to fit, so its leading count can
    // exceed the items present. Only a length below size proves that nothing was cut.
    if (length < size) {
        const std::string_view text(reinterpret_cast<const char*>(buffer.data()), length - 1);
        Check(ListCountMatches(text), "a whole list text whose count is not its items");
    }
    return result;
}

// Expects a buffer of kAbsoluteBufferSize bytes and a length preset to kUnsetLength. Unlike a
// relative command, no NUL is allowed for after the counted bytes.
uint8_t CheckAbsolute(uint8_t result, const GuardedBuffer& buffer, int32_t length) {
    if (result == 0) {
        Check(buffer.Untouched() && length == kUnsetLength, "a refused command wrote something");
        return result;
    }
    Check(length >= 1 && static_cast<std::size_t>(length) <= kAbsoluteBufferSize,
          "an absolute command length outside 1..128");
    Check(buffer.UntouchedFrom(static_cast<std::size_t>(length)),
          "an absolute command wrote beyond its length");
    return result;
}

// Works for buffers of kCommandBufferSize bytes. On success the counted bytes go to `written` when
// it is given; on a refusal `written` keeps its old contents, so a caller that reuses one vector
// has to clear it between calls.
uint8_t CheckRelative(uint8_t result, const GuardedBuffer& buffer, int32_t length,
                      std::vector<uint8_t>* written) {
    if (result == 0) {
        Check(buffer.Untouched() && length == kUnsetLength, "a refused command wrote something");
        return result;
    }
    // The comparison is strict because buffer[end] is read next and must still lie inside the
    // buffer.
    Check(length >= 1 && static_cast<std::size_t>(length) < kCommandBufferSize,
          "a command length outside 1..1019");
    const std::size_t end = static_cast<std::size_t>(length);
    // Bytes end at their count; a text has its NUL after it.
    const bool text = buffer[end] == 0;
    // With length 7, buffer[7] may be 0, which marks a text, or the sentinel, which marks plain
    // bytes; anything else is a stray write. The 127-byte limit below applies to plain bytes only,
    // as a text may be longer.
    Check(text || buffer[end] == GuardedBuffer::kSentinel, "a command wrote beyond its length");
    Check(text || end <= kMaxRelativeCommandBytes, "a byte command of more than 127 bytes");
    Check(buffer.UntouchedFrom(end + 1), "a command wrote beyond its length");
    if (written != nullptr) {
        written->assign(buffer.data(), buffer.data() + end);
    }
    return result;
}

}  // namespace

// abort() makes the fuzzer report a crash and keep the input that led to it. It also skips
// destructors, so a temporary definition file stays on disk after a failed check.
void Fail(const char* what) {
    std::fprintf(stderr, "velandrix fuzz check failed: %s\n", what);
    std::abort();
}

// The old handle is closed before the new one is opened, so a pointer taken from this object
// earlier must not be used afterwards.
void Handle::Reopen() {
    PTZCloseInterface(h_);
    h_ = PTZOpenInterface();
    Check(h_ != nullptr, "PTZOpenInterface gave null");
}

// Only the path is made here; the file appears at the first Write. The process id keeps parallel
// fuzz processes apart, and the tag keeps files of one process apart, so two objects with the same
// tag would share a file.
TempFile::TempFile(std::string_view tag) {
    const std::string name = "velandrix_fuzz_" + std::to_string(getpid()) + "_" + std::string(tag);
    path_ = (std::filesystem::temp_directory_path() / name).string();
}

// If nothing was ever written, remove() merely fails, and its result is ignored.
TempFile::~TempFile() {
    std::remove(path_.c_str());
}

void TempFile::Write(std::string_view bytes) const {
    // Truncating matters because one file serves many inputs: a short text must not keep the tail
    // of a longer one. Binary mode keeps the line ends as given. The stream is closed on return,
    // before LoadText hands the path to the library.
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    Check(static_cast<bool>(out), "cannot write the temporary definition file");
}

// Replaces the file's contents on each call. The result is returned unchecked, since refusing a
// malformed text is an ordinary outcome.
uint8_t LoadText(CPTZInterface* h, int32_t deviceAddress, const TempFile& file,
                 std::string_view text) {
    file.Write(text);
    return PTZLoadProtocolFile(h, deviceAddress, file.Path());
}

// Scans to the end of bytes_, not just to size_, so whatever bytes_ holds beyond the usable size
// is checked too. A start at or past the end answers true.
bool GuardedBuffer::UntouchedFrom(std::size_t from) const {
    for (std::size_t i = from; i < bytes_.size(); ++i) {
        if (bytes_[i] != kSentinel) {
            return false;
        }
    }
    return true;
}

// Without a NUL the answer is size_, a value the callers reject: CheckList needs length - 1, which
// is below size, and CheckedName needs less than the documented size.
std::size_t GuardedBuffer::TextLength() const {
    const void* nul = std::memchr(bytes_.data(), '\0', size_);
    return nul == nullptr
               ? size_
               : static_cast<std::size_t>(static_cast<const uint8_t*>(nul) - bytes_.data());
}

uint8_t CheckedCommand(CPTZInterface* h, int32_t functionId, int32_t address, int32_t param1,
                       int32_t param2, std::vector<uint8_t>* written) {
    GuardedBuffer buffer(kCommandBufferSize);
    int32_t length = kUnsetLength;
    const uint8_t result =
        PTZGetCommand(h, functionId, address, param1, param2, buffer.data(), &length);
    return CheckRelative(result, buffer, length, written);
}

uint8_t CheckedCommandExt(CPTZInterface* h, const char* name, int32_t address, int32_t param1,
                          int32_t param2, std::vector<uint8_t>* written) {
    GuardedBuffer buffer(kCommandBufferSize);
    int32_t length = kUnsetLength;
    const uint8_t result =
        PTZGetCommandExt(h, name, address, param1, param2, buffer.data(), &length);
    return CheckRelative(result, buffer, length, written);
}

// Asks for the same velocity twice, each time with fresh outputs, and demands identical answers,
// so a query that altered later ones would show up. The frames lie back to back in one buffer, and
// `lengths` tells where each ends.
uint8_t CheckedVelocity(CPTZInterface* h, int32_t address, float pan, float tilt, float zoom,
                        std::vector<uint8_t>* written) {
    std::vector<uint8_t> frames[2];
    uint8_t results[2];
    for (int round = 0; round < 2; ++round) {
        GuardedBuffer buffer(VELANDRIX_MOTION_BYTES);
        // One slot more than the highest frame count, so that lengths[count] below can be read
        // even when every frame is used.
        int32_t lengths[VELANDRIX_MOTION_FRAMES + 1] = {kUnsetLength, kUnsetLength, kUnsetLength};
        int32_t count = kUnsetLength;
        results[round] =
            velandrix_velocity(h, address, pan, tilt, zoom, buffer.data(), lengths, &count);
        // Skipping the rest leaves frames[round] empty, so two refusals compare equal, while a
        // refusal in one round only fails the comparison after the loop.
        if (results[round] == 0) {
            Check(buffer.Untouched() && count == kUnsetLength && lengths[0] == kUnsetLength,
                  "a refused velocity wrote something");
            continue;
        }
        Check(count >= 1 && count <= VELANDRIX_MOTION_FRAMES, "a velocity of 0 or 3 frames");
        Check(lengths[count] == kUnsetLength || count == VELANDRIX_MOTION_FRAMES,
              "a velocity wrote a length beyond its count");
        // Two frames of 7 bytes give end = 14, and every byte from index 14 on must still be the
        // sentinel.
        std::size_t end = 0;
        for (int32_t i = 0; i < count; ++i) {
            Check(lengths[i] >= 1 && static_cast<std::size_t>(lengths[i]) < kCommandBufferSize,
                  "a velocity frame length outside 1..1019");
            end += static_cast<std::size_t>(lengths[i]);
        }
        Check(buffer.UntouchedFrom(end), "a velocity wrote beyond its frames");
        frames[round].assign(buffer.data(), buffer.data() + end);
    }
    Check(results[0] == results[1] && frames[0] == frames[1],
          "a velocity asked again answered otherwise");
    // Assigned after a refusal too, which empties the caller's vector, unlike CheckRelative.
    if (written != nullptr) {
        *written = frames[0];
    }
    return results[0];
}

uint8_t CheckedAbsolute(CPTZInterface* h, const char* name, int32_t param1, int32_t zoomMode,
                        uint8_t counterClockwise, float pan, float tilt, float zoom) {
    GuardedBuffer buffer(kAbsoluteBufferSize);
    int32_t length = kUnsetLength;
    const uint8_t result = PTZGetAbsPTZCommand(h, name, param1, zoomMode, counterClockwise, pan,
                                               tilt, zoom, buffer.data(), &length);
    return CheckAbsolute(result, buffer, length);
}

uint8_t CheckedAbsoluteByUnit(CPTZInterface* h, const char* name, int32_t param1, int32_t zoomMode,
                              uint8_t counterClockwise, int32_t pan, int32_t tilt, int32_t zoom) {
    GuardedBuffer buffer(kAbsoluteBufferSize);
    int32_t length = kUnsetLength;
    const uint8_t result = PTZGetAbsPTZCommandByUnit(h, name, param1, zoomMode, counterClockwise,
                                                     pan, tilt, zoom, buffer.data(), &length);
    return CheckAbsolute(result, buffer, length);
}

uint8_t CheckedRequest(CPTZInterface* h, int32_t param1) {
    GuardedBuffer buffer(kAbsoluteBufferSize);
    int32_t length = kUnsetLength;
    const uint8_t result = PTZGetRequestAbsPTZCommand(h, param1, buffer.data(), &length);
    return CheckAbsolute(result, buffer, length);
}

// The export is not told how large the buffer is, so the guard bytes are what reveals an overrun.
// A documented size of 32 would allow names of 1 to 31 characters plus the NUL; success with an
// empty name fails.
uint8_t CheckedName(NameExport name, std::size_t documentedSize, CPTZInterface* h, int32_t index) {
    GuardedBuffer buffer(documentedSize);
    const uint8_t result = name(h, index, buffer.text());
    if (result == 0) {
        Check(buffer.Untouched(), "a refused name wrote something");
        return result;
    }
    const std::size_t length = buffer.TextLength();
    Check(length >= 1 && length < documentedSize, "a name that does not fit its buffer");
    Check(buffer.UntouchedFrom(length + 1), "a name wrote beyond its NUL");
    return result;
}

uint8_t CheckedFunctionList(CPTZInterface* h, uint32_t size) {
    GuardedBuffer buffer(size);
    // Goes in as the room available and comes back as the text length with its NUL; CheckList
    // therefore gets the original size separately.
    uint32_t length = size;
    const uint8_t result = PTZEnumerateFunction(h, buffer.text(), &length);
    return CheckList(result, buffer, size, length);
}

uint8_t CheckedVendorList(CPTZInterface* h, uint32_t size) {
    GuardedBuffer buffer(size);
    uint32_t length = size;
    const uint8_t result = PTZEnumerateVender(h, buffer.text(), &length);
    return CheckList(result, buffer, size, length);
}

uint8_t CheckedProtocolList(CPTZInterface* h, const char* vendor, uint32_t size) {
    GuardedBuffer buffer(size);
    uint32_t length = size;
    const uint8_t result = PTZEnumerateProtocol(h, vendor, buffer.text(), &length);
    return CheckList(result, buffer, size, length);
}

// nullOutput 0, 1 or 2 replaces the pan, tilt or zoom output by null; another value leaves all
// three in place.
void CheckedDegreeToUnit(CPTZInterface* h, float pan, float tilt, float zoom, int nullOutput) {
    int32_t units[3] = {kUnsetUnit, kUnsetUnit, kUnsetUnit};
    int32_t* outputs[3] = {&units[0], &units[1], &units[2]};
    if (nullOutput >= 0 && nullOutput < 3) {
        outputs[nullOutput] = nullptr;
    }
    PTZDegreeToUnit(h, pan, tilt, zoom, outputs[0], outputs[1], outputs[2]);
    // One missing output must stop the whole conversion, so the two outputs that were supplied are
    // checked for their presets as well.
    if (h == nullptr || (nullOutput >= 0 && nullOutput < 3)) {
        for (int32_t unit : units) {
            Check(unit == kUnsetUnit, "a conversion without a handle or an output wrote");
        }
        return;
    }
    // The converter keeps its ranges: a second conversion agrees with the first.
    int32_t again[3];
    PTZDegreeToUnit(h, pan, tilt, zoom, &again[0], &again[1], &again[2]);
    Check(std::memcmp(units, again, sizeof units) == 0, "a conversion changed on repetition");
}

// With a handle and all outputs present, no value is judged; the call only has to run without a
// crash or a sanitizer report.
void CheckedUnitToDegree(CPTZInterface* h, int32_t pan, int32_t tilt, int32_t zoom,
                         int nullOutput) {
    float values[3] = {kUnsetFloat, kUnsetFloat, kUnsetFloat};
    float* outputs[3] = {&values[0], &values[1], &values[2]};
    if (nullOutput >= 0 && nullOutput < 3) {
        outputs[nullOutput] = nullptr;
    }
    PTZUnitToDegree(h, pan, tilt, zoom, outputs[0], outputs[1], outputs[2]);
    if (h == nullptr || (nullOutput >= 0 && nullOutput < 3)) {
        for (float value : values) {
            Check(value == kUnsetFloat, "a conversion without a handle or an output wrote");
        }
    }
}

uint8_t CheckedUnitsFromBuffer(CPTZInterface* h, std::string_view bytes, int32_t count) {
    // A block of exactly the bytes' size, so that a sanitizer sees any read past it.
    const std::size_t size = bytes.size();
    // An empty input still gets one byte, so the export receives a real pointer and the count
    // alone decides the result.
    std::unique_ptr<uint8_t[]> data(new uint8_t[size == 0 ? 1 : size]);
    std::memcpy(data.get(), bytes.data(), size);
    int32_t units[3] = {kUnsetUnit, kUnsetUnit, kUnsetUnit};
    const uint8_t result =
        PTZGetUnitFromBuffer(h, data.get(), count, &units[0], &units[1], &units[2]);
    if (result == 0) {
        Check(units[0] == kUnsetUnit && units[1] == kUnsetUnit && units[2] == kUnsetUnit,
              "a refused reply wrote units");
    }
    // Success depends on the handle and a positive count only, not on what the bytes say: an empty
    // text passed with count 0 must be refused.
    Check((result == 1) == (h != nullptr && count > 0), "a reply result not as documented");
    return result;
}

// Past the end it gives 0 and stays put, so a short input still decodes into a full set of values.
uint8_t ByteReader::Byte() {
    return position_ < size_ ? data_[position_++] : 0;
}

// The first byte becomes the highest: 01 02 at the end of the input gives 0x01020000, the missing
// bytes counting as 0.
uint32_t ByteReader::Word() {
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i) {
        word = (word << 8) | Byte();
    }
    return word;
}

// One byte chooses the length and is used up first. With maximum 10, a byte of 25 asks for 25 % 11
// = 3 bytes; if only 2 remain, 2 are returned. maximum must be below the largest size_t, or the
// divisor wraps to 0. The view points into the input and lives no longer than it.
std::string_view ByteReader::Bytes(std::size_t maximum) {
    const std::size_t wanted = Byte() % (maximum + 1);
    const std::size_t count = std::min(wanted, size_ - std::min(position_, size_));
    const std::string_view bytes(reinterpret_cast<const char*>(data_) + position_, count);
    position_ += count;
    return bytes;
}

// The newline is consumed but not returned. An empty view can be a blank line as well as the end
// of input, so loops have to test Empty(), as LookupsOf does.
std::string_view ByteReader::Line() {
    const std::size_t start = std::min(position_, size_);
    std::size_t end = start;
    while (end < size_ && data_[end] != '\n') {
        ++end;
    }
    position_ = end < size_ ? end + 1 : end;
    return std::string_view(reinterpret_cast<const char*>(data_) + start, end - start);
}

// Moves to the end, so every later Byte() gives 0.
std::string_view ByteReader::Rest() {
    const std::size_t start = std::min(position_, size_);
    position_ = size_;
    return std::string_view(reinterpret_cast<const char*>(data_) + start, size_ - start);
}

// Holds both sides of limits used in the checks, such as 41 and 42 for function identifiers and
// 127 and 128 for command bytes, besides the ends of int32_t. Built once; the reference stays
// valid until the program exits.
const std::vector<int32_t>& EdgeIntegers() {
    static const std::vector<int32_t> values = {
        std::numeric_limits<int32_t>::min(),
        std::numeric_limits<int32_t>::min() + 1,
        -65536,
        -257,
        -256,
        -129,
        -128,
        -2,
        -1,
        0,
        1,
        2,
        3,
        39,
        40,
        41,
        42,
        100,
        126,
        127,
        128,
        129,
        255,
        256,
        257,
        1023,
        65535,
        65536,
        std::numeric_limits<int32_t>::max() - 1,
        std::numeric_limits<int32_t>::max(),
    };
    return values;
}

// 2147483648 is the first float above the int32_t range and -2147483904 the first one below it, so
// converting either without a range test is undefined in C++. NaN is unequal to itself, so entries
// cannot be found by ==.
const std::vector<float>& EdgeFloats() {
    static const std::vector<float> values = {
        std::numeric_limits<float>::quiet_NaN(),
        -std::numeric_limits<float>::quiet_NaN(),
        std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(),
        0.0f,
        -0.0f,
        0.5f,
        -0.5f,
        1.0f,
        -1.0f,
        45.0f,
        90.0f,
        100.0f,
        180.0f,
        355.0f,
        359.5f,
        360.0f,
        1e10f,
        -1e10f,
        2147483648.0f,
        -2147483904.0f,
        FLT_MAX,
        -FLT_MAX,
        FLT_MIN,
        std::numeric_limits<float>::denorm_min(),
    };
    return values;
}

const std::vector<std::string>& BuiltInNames() {
    // The lambda runs on the first call only, and later calls reuse its list.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> found;
        Handle h;
        char name[kDefinitionNameSize];
        // A refused index is skipped and does not end the search, so gaps do no harm. Indexes from
        // 64 on are not asked for; the bound must grow if definitions are ever numbered that high.
        for (int32_t index = 0; index < 64; ++index) {
            if (PTZGetVenderProtocolStr(h.get(), index, name)) {
                // Copies the text, because the next turn overwrites `name`.
                found.emplace_back(name);
            }
        }
        return found;
    }();
    return names;
}

}  // namespace velandrix_fuzz
