// Arguments: the input drives a sequence of calls of all twenty exports on two handles and the
// null handle, with edge values (INT32_MIN and MAX, -1, 0, 127, 128, NaN, infinities, empty,
// null and 200-character names, list buffers of 0..300 bytes) or raw bits. Every output buffer
// has guard bytes after its documented size; a null handle must answer 0 (PTZUnloadProtocol 1)
// and write nothing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"

namespace {

using namespace velandrix_fuzz;

// The loop also ends when the input runs out; this limit keeps a long input from growing into
// thousands of calls.
constexpr std::size_t kMaxCalls = 64;

// Draws arguments from the same reader that the driver uses to pick calls, so each draw moves the
// position for whatever follows. Adding, dropping or reordering a draw changes what a saved input
// means.
class Arguments {
  public:
    explicit Arguments(ByteReader& input) : input_(input) {}

    int32_t Integer() {
        // One byte decides both the source and the index. A remainder of 3 on division by 4 takes
        // four more bytes as a raw value; otherwise the byte indexes the 30 edge values, so 9
        // gives 0 and 33 gives -257. An exhausted reader yields byte 0 and so INT32_MIN.
        const uint8_t choice = input_.Byte();
        if (choice % 4 == 3) {
            return static_cast<int32_t>(input_.Word());
        }
        return EdgeIntegers()[choice % EdgeIntegers().size()];
    }

    float Float() {
        const uint8_t choice = input_.Byte();
        if (choice % 4 == 3) {
            const uint32_t bits = input_.Word();
            float value;
            // Copying the bits instead of converting the number makes NaN payloads, subnormals and
            // other rare patterns reachable.
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
        return EdgeFloats()[choice % EdgeFloats().size()];
    }

    // A name, a vendor or a definition name; null among them. The text lives until the next
    // call of Text.
    const char* Text() {
        static const char* const kFixed[] = {
            "",
            "PANLEFT",
            "ZOOMIN",
            "PRESETGOTO",
            "BLC",
            "SETABSOLUTEPTZ",
            "REQUESTABSOLUTEPTZ",
            "GETABSOLUTEPAN",
            "ABSZOOM",
            "CHECKSUM",
            "Pelco",
            "DynaColor",
            "P",
            "pelco",
            "Sony_Visca",
            "NO_SUCH_NAME",
        };
        const std::size_t fixed = sizeof kFixed / sizeof kFixed[0];
        // Sixteen fixed names and four special cases give 20 choices: 0 to 15 index the table, 16
        // is null, 17 a long name, 18 a built-in name and 19 raw bytes.
        const std::size_t choice = input_.Choice(fixed + 4);
        if (choice < fixed) {
            return kFixed[choice];
        }
        switch (choice - fixed) {
            case 0:
                return nullptr;
            case 1:
                text_.assign(200, static_cast<char>('A' + input_.Choice(26)));
                return text_.c_str();
            case 2:
                text_ = BuiltInNames()[input_.Choice(BuiltInNames().size())];
                return text_.c_str();
            default:
                // Raw bytes may contain a NUL, and a callee reading a C string then sees just the
                // part before it; without one, c_str supplies the terminator.
                text_.assign(input_.Bytes(255));
                return text_.c_str();
        }
    }

    uint32_t ListSize() {
        // Read in its own statement, because C++ does not fix which operand of | is evaluated
        // first. Bytes 1 and 44 give 300, bytes 1 and 45 wrap to 0.
        const uint32_t high = input_.Byte();
        return ((high << 8) | input_.Byte()) % 301;
    }

    std::string_view Bytes() { return input_.Bytes(255); }
    uint8_t Byte() { return input_.Byte(); }
    std::size_t Choice(std::size_t count) { return input_.Choice(count); }

  private:
    ByteReader& input_;
    std::string text_;
};

// A path for PTZLoadProtocolFile: none, empty, missing, a directory, an empty device, or a file
// holding bytes of the input (up to 2000, so that over-long lines come up).
const char* Path(Arguments& arguments, ByteReader& input, const TempFile& file) {
    switch (arguments.Choice(6)) {
        case 0:
            return nullptr;
        case 1:
            return "";
        case 2:
            return "/nonexistent/velandrix/definition.txt";
        case 3:
            return "/tmp";
        case 4:
            return "/dev/null";
        default: {
            const std::size_t size = ((std::size_t{input.Byte()} << 8) | input.Byte()) % 2001;
            std::string bytes;
            // Pieces hold at most 255 bytes and the last one is not trimmed, so the content can
            // pass size by up to 254. The test for Empty ends the loop when the input is too short
            // to reach size.
            while (bytes.size() < size && !input.Empty()) {
                bytes.append(input.Bytes(255));
            }
            file.Write(bytes);
            return file.Path();
        }
    }
}

void ExpectNullHandleAnswer(CPTZInterface* h, uint8_t result, uint8_t expected = 0) {
    Check(h != nullptr || result == expected, "a null handle did not answer as documented");
}

void Call(std::size_t which, CPTZInterface* h, Arguments& a, ByteReader& input,
          const TempFile& file) {
    // Values 0 to 18 arrive here; the entry point handles 19 itself, because replacing a handle
    // needs its owner and not the bare pointer.
    switch (which) {
        case 0:
            ExpectNullHandleAnswer(h, PTZLoadProtocolRS(h, a.Integer(), a.Text()));
            break;
        case 1: {
            // Drawn before the call because Path draws from the same reader and function arguments
            // have no fixed order of evaluation.
            const int32_t address = a.Integer();
            ExpectNullHandleAnswer(h, PTZLoadProtocolFile(h, address, Path(a, input, file)));
            break;
        }
        case 2:
            // The answer must be 1 with or without a handle, so the helper with its default
            // expectation of 0 does not fit.
            Check(PTZUnloadProtocol(h) == 1, "unload did not answer 1");
            break;
        case 3: {
            // The last draw alone stays inside the call; the others get statements of their own so
            // that their order, and with it the meaning of the input bytes, is fixed.
            const int32_t id = a.Integer();
            const int32_t address = a.Integer();
            const int32_t param1 = a.Integer();
            ExpectNullHandleAnswer(h, CheckedCommand(h, id, address, param1, a.Integer()));
            break;
        }
        case 4: {
            const char* name = a.Text();
            const int32_t address = a.Integer();
            const int32_t param1 = a.Integer();
            ExpectNullHandleAnswer(h, CheckedCommandExt(h, name, address, param1, a.Integer()));
            break;
        }
        case 5:
            ExpectNullHandleAnswer(
                h, CheckedName(PTZGetCommandStr, kFunctionNameSize, h, a.Integer()));
            break;
        case 6:
            ExpectNullHandleAnswer(h, CheckedFunctionList(h, a.ListSize()));
            break;
        case 7: {
            const float pan = a.Float();
            const float tilt = a.Float();
            const float zoom = a.Float();
            // Choice(4) - 1 ranges from -1 to 2: -1 passes all three outputs, 0 to 2 replaces the
            // output of that index with null.
            CheckedDegreeToUnit(h, pan, tilt, zoom, static_cast<int>(a.Choice(4)) - 1);
            break;
        }
        case 8: {
            const int32_t pan = a.Integer();
            const int32_t tilt = a.Integer();
            const int32_t zoom = a.Integer();
            CheckedUnitToDegree(h, pan, tilt, zoom, static_cast<int>(a.Choice(4)) - 1);
            break;
        }
        case 9: {
            const char* name = a.Text();
            const int32_t param1 = a.Integer();
            const int32_t zoomMode = a.Integer();
            const uint8_t counterClockwise = a.Byte();
            const float pan = a.Float();
            const float tilt = a.Float();
            const float zoom = a.Float();
            ExpectNullHandleAnswer(
                h, CheckedAbsolute(h, name, param1, zoomMode, counterClockwise, pan, tilt, zoom));
            break;
        }
        case 10: {
            const char* name = a.Text();
            const int32_t param1 = a.Integer();
            const int32_t zoomMode = a.Integer();
            const uint8_t counterClockwise = a.Byte();
            const int32_t pan = a.Integer();
            const int32_t tilt = a.Integer();
            const int32_t zoom = a.Integer();
            ExpectNullHandleAnswer(h, CheckedAbsoluteByUnit(h, name, param1, zoomMode,
                                                            counterClockwise, pan, tilt, zoom));
            break;
        }
        case 11:
            ExpectNullHandleAnswer(h, CheckedRequest(h, a.Integer()));
            break;
        case 12: {
            const std::string_view bytes = a.Bytes();
            const int32_t size = static_cast<int32_t>(bytes.size());
            const int32_t counts[] = {size, 0, -1, -2147483647 - 1, size / 2};
            // A positive count also cuts the view, so 7 bytes with size / 2 pass a block of 3 and
            // a count of 3. Zero and negative counts pass an empty view, as a negative value would
            // turn into a huge length in substr.
            const int32_t count = counts[a.Choice(5)];
            ExpectNullHandleAnswer(
                h, CheckedUnitsFromBuffer(h, bytes.substr(0, count > 0 ? count : 0), count));
            break;
        }
        case 13:
            ExpectNullHandleAnswer(h, CheckedVendorList(h, a.ListSize()));
            break;
        case 14: {
            const char* vendor = a.Text();
            ExpectNullHandleAnswer(h, CheckedProtocolList(h, vendor, a.ListSize()));
            break;
        }
        case 15:
            ExpectNullHandleAnswer(h,
                                   CheckedName(PTZGetVenderStr, kVendorNameSize, h, a.Integer()));
            break;
        case 16:
            ExpectNullHandleAnswer(
                h, CheckedName(PTZGetProtocolStr, kProtocolNameSize, h, a.Integer()));
            break;
        case 17:
            ExpectNullHandleAnswer(
                h, CheckedName(PTZGetVenderProtocolStr, kDefinitionNameSize, h, a.Integer()));
            break;
        default:
            // Closing null must be harmless. A live handle is not closed here, as its Handle would
            // keep the dead pointer.
            PTZCloseInterface(nullptr);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const TempFile file("arguments");
    ByteReader input(data, size);
    Arguments arguments(input);
    Handle handles[2];
    for (std::size_t calls = 0; calls < kMaxCalls && !input.Empty(); ++calls) {
        const std::size_t which = input.Choice(20);
        const std::size_t target = input.Choice(3);
        // Target 2 means the null handle for the other calls; here the remainder maps it to slot
        // 0, since reopening needs a real slot.
        if (which == 19) {
            // PTZOpenInterface and PTZCloseInterface: a fresh handle in one slot.
            handles[target % 2].Reopen();
            continue;
        }
        CPTZInterface* h = target < 2 ? handles[target].get() : nullptr;
        Call(which, h, arguments, input, file);
    }
    return 0;
}
