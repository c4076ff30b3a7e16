#pragma once

#include <ctime>
#include <string>

class CCrcFile;
class CChannel;

// The CSV file of one trace as displayed: a comment header, one line per
// point with the stimulus (or time) and the two display values of the
// trace's format, and an end line. Header and end lines end in LF, data
// lines in CR LF.
struct CsvContext
{
    CChannel* channel = nullptr;
    int channelIndex = 0; // 0-based; the file shows it 1-based
    int trace = 0;
    std::string serialNumber;
    std::string hardwareVersion;
    std::tm time{};
};
// The context of a trace with the application's identity texts and the
// local time now.
CsvContext MakeCsvContext(CChannel* channel, int channelIndex, int trace);

// False (nothing written) when the channel or trace does not exist.
bool WriteCsv(CCrcFile& file, const CsvContext& ctx);
