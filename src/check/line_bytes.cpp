#include "check/line_bytes.h"

#include <cstring>
#include <utility>

namespace velandrix::check {

using Hazard = CheckFinding::Hazard;

void LineByteScan::Take(std::string_view bytes) {
    TakeStartOfText(bytes);
    TakeCarriageReturns(bytes);
    // The text of a line ends at a NUL: only the bytes before it hold fields.
    const void* nul = line_.nulByte ? bytes.data() : std::memchr(bytes.data(), '\0', bytes.size());
    if (nul != nullptr) {
        bytes =
            bytes.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - bytes.data()));
    }
    TakeParameterField(bytes);
    line_.nulByte = line_.nulByte || nul != nullptr;
}

// The mark holds no line feed, so it is complete within the first line or never.
void LineByteScan::TakeStartOfText(std::string_view bytes) {
    if (textBytes_ == kByteOrderMark.size()) {
        return;
    }
    for (std::size_t i = 0; textBytes_ < kByteOrderMark.size() && i < bytes.size();
         ++i, ++textBytes_) {
        markSoFar_ = markSoFar_ && bytes[i] == kByteOrderMark[textBytes_];
    }
    line_.byteOrderMark = markSoFar_ && textBytes_ == kByteOrderMark.size();
}

// A carriage return is dropped wherever it stands; one whose run of carriage returns is followed
// by a byte other than a line feed joins the text on both sides into one line.
void LineByteScan::TakeCarriageReturns(std::string_view bytes) {
    if (bytes.empty() || line_.loneCarriageReturn) {
        return;
    }
    if (carriageReturnLast_ && bytes.front() != '\n' && bytes.front() != '\r') {
        line_.loneCarriageReturn = true;
        return;
    }
    const char* const end = bytes.data() + bytes.size();
    for (const char* p = bytes.data();
         (p = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)))) !=
         nullptr;
         ++p) {
        if (p + 1 < end && p[1] != '\n' && p[1] != '\r') {
            line_.loneCarriageReturn = true;
            return;
        }
    }
    carriageReturnLast_ = bytes.back() == '\r';
}

void LineByteScan::TakeParameterField(std::string_view bytes) {
    if (semicolons_ == 0) {
        const void* semicolon = std::memchr(bytes.data(), ';', bytes.size());
        if (semicolon == nullptr) {
            return;
        }
        semicolons_ = 1;
        bytes.remove_prefix(
            static_cast<std::size_t>(static_cast<const char*>(semicolon) - bytes.data()) + 1);
    }
    for (std::size_t i = 0; semicolons_ == 1 && i < bytes.size(); ++i) {
        if (bytes[i] == ';') {
            semicolons_ = 2;
        } else {
            TakeFieldCharacter(bytes[i]);
        }
    }
}

void LineByteScan::TakeFieldCharacter(char c) {
    if (c == ' ' || c == '\t') {
        blankPending_ = !line_.parameterField.empty();
    } else if (c != '\r' && c != '\n') {
        if (blankPending_) {
            line_.parameterField += ' ';
            line_.spacedParameter = true;
            blankPending_ = false;
        }
        line_.parameterField += c;
    }
}

LineByteFacts LineByteScan::EndLine() {
    // A carriage return last in the text joins nothing.
    carriageReturnLast_ = false;
    semicolons_ = 0;
    blankPending_ = false;
    return std::exchange(line_, LineByteFacts());
}

CheckFinding::Hazard FirstHazard(const LineByteFacts& bytes) {
    return bytes.byteOrderMark        ? Hazard::kByteOrderMark
           : bytes.loneCarriageReturn ? Hazard::kLoneCarriageReturn
           : bytes.nulByte            ? Hazard::kNulByte
                                      : Hazard::kNone;
}

}  // namespace velandrix::check
