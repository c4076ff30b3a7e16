#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Texts that carry a client's bytes back to a client (the header in an error,
// an error's message in SYST:ERR?). Only printable ASCII leaves the
// instrument, so junk sent by one client can neither break another client's
// decoder nor forge a reply.

// The most characters of a header shown in an error message.
constexpr std::size_t kScpiShownHeaderMax = 64;
// The most characters of an error message, as SCPI bounds the description.
constexpr std::size_t kScpiErrorTextMax = 255;
// The most characters of a client's free text (a kit's description) that
// its query answers.
constexpr std::size_t kScpiStoredTextMax = 1024;

// text with every byte outside 0x20..0x7E written as \xHH (upper-case hex),
// at most maxLength characters: a longer result is cut before an escape or
// character that does not fit and ends with "...". Printable text that fits
// comes back unchanged.
std::string ScpiPrintableText(std::string_view text, std::size_t maxLength);

// What a query of a stored text (a file name, a label, a description)
// answers while none is stored, as the fixture simulator names a network
// without a file: an empty reply would be taken for a failed query, which
// sends nothing and leaves the client waiting.
constexpr std::string_view kScpiNoText = "NULL";

// text as its query answers it: kScpiNoText when it is empty, else unchanged.
std::string ScpiTextOrNone(std::string_view text);

// text as a SCPI string: printable as above, in double quotes, with every
// double quote inside doubled.
std::string ScpiQuotedString(std::string_view text, std::size_t maxLength);
