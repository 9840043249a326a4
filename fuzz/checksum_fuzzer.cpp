// Checksum texts and byte lists. The input's first four lines are the CHECKSUM, ADDRIDPOS,
// ADDRIDSTART and COMMANDTYPE texts of a definition, every further line the byte list of one
// function's command. Each command is asked for by identifier and by name over a sample of the
// addresses 0..256 (all of them for the first), and both must agree. The compiled form of the
// checksum must give the same check byte as its textual evaluation over every byte list.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "command/address_field.h"
#include "command/byte_list.h"
#include "command/byte_store.h"
#include "command/checksum_evaluator.h"
#include "command/checksum_text.h"
#include "command/compiled_checksum.h"
#include "definition/limits.h"
#include "fuzz_support.h"

namespace {

using namespace velandrix_fuzz;

constexpr int32_t kFirstId = 2;
constexpr std::size_t kMaxCommands = 39;  // identifiers 2..40

// -1 and the two extremes are no byte addresses. No particular answer is demanded for them, just
// that both lookups give the same one.
const int32_t kSampledAddresses[] = {0, 1, 2, 127, 128, 255, 256, -1, 2147483647, -2147483647 - 1};

// The fields are views into the fuzzer's data and own nothing, so an Input must not outlive the
// call that received the data.
struct Input {
    std::string_view checksum;
    std::string_view addressPosition;
    std::string_view addressStart;
    std::string_view commandType;
    std::vector<std::string_view> byteLists;
};

Input ReadInput(const uint8_t* data, std::size_t size) {
    ByteReader reader(data, size);
    // Braces guarantee evaluation from left to right, so the four lines land in the fields'
    // declared order. Lines that the input lacks become empty texts.
    Input input{reader.Line(), reader.Line(), reader.Line(), reader.Line(), {}};
    while (!reader.Empty() && input.byteLists.size() < kMaxCommands) {
        input.byteLists.push_back(reader.Line());
    }
    return input;
}

// The id must lie in 2..40, as nothing here checks it: 2 maps to index 0 and 40 to index 38. The
// names come from the library itself, through a handle on which nothing was loaded, once per
// process.
const std::string& FunctionName(int32_t id) {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        Handle h;
        for (std::size_t k = 0; k < kMaxCommands; ++k) {
            char name[kFunctionNameSize] = {};
            Check(PTZGetCommandStr(h.get(), kFirstId + static_cast<int32_t>(k), name) == 1,
                  "no name for a function identifier");
            all.emplace_back(name);
        }
        return all;
    }();
    return names[static_cast<std::size_t>(id - kFirstId)];
}

std::string DefinitionText(const Input& input) {
    std::string text = "[PROTOCOL]\nCHECKSUM;";
    // The raw texts go in unfiltered, blanks and NULs included, but they cannot add lines of their
    // own, since Line cut them at the newline.
    text.append(input.checksum).append("\nADDRIDPOS;").append(input.addressPosition);
    text.append("\nADDRIDSTART;").append(input.addressStart);
    text.append("\nCOMMANDTYPE;").append(input.commandType).append("\n[FUNCTIONS]\n");
    for (std::size_t k = 0; k < input.byteLists.size(); ++k) {
        text.append(FunctionName(kFirstId + static_cast<int32_t>(k)));
        // The first parameter cycles through 0 to 3, so the fifth list gets 0 again. The entry
        // point computes the same k % 4 when it asks; changing one side alone would make it ask
        // for parameters that the definition does not hold.
        text.append(";").append(std::to_string(k % 4)).append(";").append(input.byteLists[k]);
        text.append("\n");
    }
    return text;
}

// Blanks, tabs and carriage returns dropped and cut at a NUL, as a definition line is stored.
std::string Stored(std::string_view text) {
    std::string stored;
    for (char c : text) {
        if (c == '\0') {
            break;
        }
        if (c != ' ' && c != '\t' && c != '\r') {
            stored.push_back(c);
        }
    }
    return stored;
}

// The compiled checksum against its textual evaluation, for one byte list at one address.
void CompareChecksumForms(const velandrix::CompiledChecksum& compiled, const std::string& text,
                          const std::vector<uint8_t>& bytes, std::size_t addressPosition,
                          uint8_t addressByte, velandrix::CChecksumEvaluator& evaluator) {
    const velandrix::ByteStoreView view{bytes.data(), bytes.size(), addressPosition, addressByte};
    velandrix::CheckByte byCompiled{};
    velandrix::CheckByte byText{};
    const bool compiledDone = compiled.Evaluate(view, byCompiled);
    const bool textDone = velandrix::EvaluateChecksumText(text, view.Fill(), evaluator, byText);
    // A refused form must fail, but the textual evaluation may still succeed, so the two are not
    // compared in this case.
    if (compiled.GetForm() == velandrix::CompiledChecksum::Form::kRefused) {
        Check(!compiledDone, "a refused checksum gave a byte");
        return;
    }
    Check(compiledDone == textDone, "compiled and textual checksums disagree on success");
    Check(!compiledDone ||
              (byCompiled.position == byText.position && byCompiled.value == byText.value),
          "compiled and textual checksums disagree on the check byte");
    const velandrix::FoldedChecksum folded = compiled.Fold(addressPosition);
    // Folding splits the work: constants from the bytes first, then the check value from those and
    // the address byte. CheckValue yields no position, so the value alone is compared.
    if (compiledDone && folded.IsUsable()) {
        velandrix::FoldedChecksum::Constants constants;
        compiled.FoldConstants(bytes.data(), bytes.size(), folded, constants);
        Check(folded.CheckValue(constants, addressByte) == byCompiled.value,
              "folded and compiled checksums disagree on the check byte");
    }
}

void CheckChecksumForms(const Input& input) {
    const std::string checksum = Stored(input.checksum);
    const std::string position = Stored(input.addressPosition);
    const std::string start = Stored(input.addressStart);
    velandrix::AddressField address;
    // Read has to succeed before Position is asked, hence its place ahead of the range tests.
    // These keep the later cast to size_t from turning a negative position into a huge one.
    if (checksum.empty() || checksum.find("$D") != std::string::npos ||
        checksum.size() > velandrix::kMaxLineLength ||
        !velandrix::AddressField::Read(position, start, address) || address.Position() < 0 ||
        address.Position() >= static_cast<int32_t>(velandrix::kByteStoreSize)) {
        return;
    }
    velandrix::CompiledChecksum compiled;
    compiled.Compile(checksum);
    // One evaluator serves all lists and addresses, so state left over from one evaluation could
    // show up as a disagreement in a later one.
    velandrix::CChecksumEvaluator evaluator;
    for (std::string_view list : input.byteLists) {
        std::vector<uint8_t> bytes(velandrix::kMaxCommandBytes);
        std::size_t count = 0;
        // A list that does not parse is skipped for this comparison, yet it still reaches the
        // library through the definition text.
        if (!velandrix::ParseByteList(Stored(list), bytes.data(), bytes.size(), count)) {
            continue;
        }
        bytes.resize(count);
        for (int32_t a : {0, 1, 255}) {
            CompareChecksumForms(compiled, checksum, bytes,
                                 static_cast<std::size_t>(address.Position()), address.ByteFor(a),
                                 evaluator);
        }
    }
    // The evaluator takes any text.
    if (evaluator.SetExpression(checksum)) {
        evaluator.Evaluate();
    }
}

void AskCommand(CPTZInterface* h, int32_t id, const std::string& name, int32_t address,
                int32_t parameter) {
    std::vector<uint8_t> byId;
    std::vector<uint8_t> byName;
    const uint8_t idResult = CheckedCommand(h, id, address, parameter, 0, &byId);
    // The second parameter is 9 here and 0 above, so the comparison also requires that it has no
    // effect. When both calls refuse, both vectors stay empty and compare equal.
    const uint8_t nameResult = CheckedCommandExt(h, name.c_str(), address, parameter, 9, &byName);
    Check(idResult == nameResult && byId == byName, "a command by identifier and by name differ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const TempFile file("checksum");
    const Input input = ReadInput(data, size);
    CheckChecksumForms(input);

    Handle h;
    // The result is ignored: even when the definition is refused, both lookups must answer alike.
    LoadText(h.get(), 1, file, DefinitionText(input));
    for (std::size_t k = 0; k < input.byteLists.size(); ++k) {
        const int32_t id = kFirstId + static_cast<int32_t>(k);
        const std::string name = FunctionName(id);
        const int32_t parameter = static_cast<int32_t>(k % 4);
        if (k == 0) {
            // This sweep costs 257 pairs of calls. Running it for the first list alone keeps 39
            // lists at 257 + 39 * 10 = 647 pairs.
            for (int32_t address = 0; address <= 256; ++address) {
                AskCommand(h.get(), id, name, address, parameter);
            }
        }
        for (int32_t address : kSampledAddresses) {
            AskCommand(h.get(), id, name, address, parameter);
        }
    }
    return 0;
}
