#pragma once

#include <string>
#include <vector>

// The two links split program messages by slightly different rules.
enum class ScpiLink
{
    Tcp,
    Vxi11,
};

using ScpiNodeList = std::vector<std::string>;
using ScpiCommandList = std::vector<ScpiNodeList>;

// Cuts a program message into commands (at line feeds, semicolons outside
// double quotes and CR LF pairs), completes relative headers with the header
// path of an earlier command of the message, and cuts each command into its
// header nodes. Returns the number of commands; queryCount counts the
// commands that contain '?'.
int SplitProgramMessage(const std::string& message, ScpiLink link, ScpiCommandList& commands,
                        int& queryCount);

// Cuts one command into header nodes at ':' (a leading ':' or '*' is
// skipped; one ':' between a pair of double quotes is protected). The last
// node keeps the blank and the parameter text.
void SplitHeaderNodes(const std::string& command, ScpiNodeList& nodes);

// True when the first node of a command starts an absolute header.
bool ScpiIsCommandWord(const std::string& node, ScpiLink link);
