#pragma once

#include <complex>
#include <string>
#include <string_view>
#include <vector>

#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpisplitter.h"

// Parameter parsers of the decoders. Each reads the parameter text after the
// first blank of a header node, pushes its own error (with the header path)
// and returns 0 on failure, 1 on success.
int ScpiParseInt(const std::string& node, std::size_t minLength, int& out);
int ScpiParseBool(const std::string& node, std::size_t minLength, int& out);
int ScpiParseReal(const std::string& node, std::size_t minLength, double& out);
int ScpiParseRealWithPrefix(const std::string& number, double& out);
// header is the command's prepared nodes: a string whose blank comes before
// the keyword's end is an undefined header, refused as ScpiRefuseCommand
// refuses it.
int ScpiParseString(const ScpiNodeList& header, const std::string& node, std::size_t minBlank,
                    std::string& out);

// The numeric suffix of a keyword: the first run of digits at or after start
// and before the first blank; 1 when there is none. Always 1.
int ScpiGetHeaderSuffix(const std::string& node, std::size_t start, int& out);

// Whether a character parameter is the word `mnemonic`, written as SCPI
// writes one: its leading capitals and digits are the short form, the whole
// the long form ("SWAPped": SWAP or SWAPPED), and either matches in any case
// ("swap", "Swapped"). The two-form variant takes both forms as they are.
bool ScpiIsWord(std::string_view text, std::string_view mnemonic);
bool ScpiIsWord(std::string_view text, std::string_view shortForm, std::string_view longForm);
// The text with its ASCII letters in upper case, for a search of keywords in any case.
std::string ScpiUpperCase(std::string_view text);

bool ScpiIsIntegerText(const std::string& text);
bool ScpiIsRealText(const std::string& text);

// Comma-separated items of a text (empty items between commas kept).
std::vector<std::string> ScpiSplitList(const std::string& text);

// The error-term data (CORR:COEF) and term selector (CORR:COEF?) of the
// node's parameters into the record; a failed list leaves no data.
int ScpiErrorTermKind(const std::string& name); // 0 for an unknown name
int ScpiParseErrorTermData(const std::string& node, ScpiCommandRecord& record);
int ScpiParseErrorTermSelector(const std::string& node, ScpiCommandRecord& record);

// Range checks of the handlers; each pushes its error when it fails.
bool ScpiCheckRange(double value, double low, double high); // -222
bool ScpiCheckPort(int port, int portCount);                // 49
bool ScpiCheckChannel(int channel);                         // 50

// Refuses the command of header (its prepared nodes): pushes code with the
// extra text (if any) and the header path; a query also gets the reply
// "NONE", so that its client is not left waiting. 0.
int ScpiRefuseCommand(const ScpiNodeList& header, int code, const char* extra = nullptr);
// The refusal of an undefined header: -113.
int ScpiUndefinedHeader(const ScpiNodeList& header);
