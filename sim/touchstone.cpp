/*
 * Reads version 1 Touchstone text into rising frequencies in Hz with one S-matrix each, and turns
 * them into a function of frequency. ReadTouchstone takes the port count from the file name and
 * passes the text to ParseTouchstone, which first collects all numbers and then cuts them into
 * points. TouchstoneDevice wraps the result for InterpolateTouchstone, which relies on the
 * strictly rising frequencies the parser enforces. Failures return false with a message that names
 * the line where one applies.
 */
#include "sim/touchstone.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace sim
{

namespace
{

constexpr double kPi = 3.14159265358979323846;

std::string Upper(std::string s)
{
    // toupper is undefined for negative values, which a plain char may hold, hence the cast to
    // unsigned char.
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Words may come in any order, and unit and format are written only when named, so the caller's
// defaults survive a partial option line.
bool ParseOptions(const std::string& line, double& unit, char& format, std::string& error)
{
    std::istringstream in(Upper(line.substr(1)));
    std::string word;
    while (in >> word)
    {
        if (word == "HZ")
            unit = 1.0;
        else if (word == "KHZ")
            unit = 1e3;
        else if (word == "MHZ")
            unit = 1e6;
        else if (word == "GHZ")
            unit = 1e9;
        else if (word == "MA" || word == "DB" || word == "RI")
            format = word[0];
        else if (word == "S")
            continue;
        else if (word == "Y" || word == "Z" || word == "H" || word == "G")
        {
            error = "only S-parameter data can be read, not " + word;
            return false;
        }
        else if (word == "R")
        {
            double r = 0.0;
            // A bare "R" fails here just like "R 75", since the number must follow as the next
            // word.
            if (!(in >> r) || r != 50.0)
            {
                error = "the reference impedance must be R 50";
                return false;
            }
        }
        else
        {
            error = "unknown option \"" + word + "\"";
            return false;
        }
    }
    return true;
}

// Formats are told apart by their first letter, and angles are in degrees. With 'D', the pair -20
// and 90 gives magnitude 0.1 at a quarter turn, that is 0.1j.
Complex ToComplex(char format, double x, double y)
{
    switch (format)
    {
    case 'R':
        return {x, y};
    case 'D':
        return std::polar(std::pow(10.0, x / 20.0), y * kPi / 180.0);
    default:
        return std::polar(x, y * kPi / 180.0);
    }
}

} // namespace

int TouchstonePortsFromName(const std::string& path)
{
    const std::string name = Upper(path);
    const size_t dot = name.rfind('.');
    // The dot must be fourth from the end: "dut.s2p" has it at 3 with a length of 7. Anything else
    // gives 0, which ReadTouchstone reports as a bad name.
    if (dot == std::string::npos || name.size() != dot + 4 || name[dot + 1] != 'S' || name[dot + 3] != 'P')
        return 0;
    const char digit = name[dot + 2];
    return digit >= '1' && digit <= '4' ? digit - '0' : 0;
}

bool ParseTouchstone(const std::string& text, int ports, TouchstoneData& out, std::string& error)
{
    if (ports < 1 || ports > kMaxPorts)
    {
        error = "only 1 to 4 ports can be read";
        return false;
    }
    // Touchstone's defaults, GHz and magnitude with angle, hold when the text has no option line.
    double unit = 1e9;
    char format = 'M';
    bool optionsSeen = false;
    std::vector<double> numbers;
    // Runs parallel to numbers, so that errors found after the lines are gone can still name one.
    std::vector<int> lineOfNumber;
    std::istringstream in(text);
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line))
    {
        ++lineNumber;
        const size_t bang = line.find('!');
        if (bang != std::string::npos)
            line.erase(bang);
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos)
            continue;
        if (line[first] == '[')
        {
            error = "line " + std::to_string(lineNumber) + ": version 2 keywords are not supported";
            return false;
        }
        if (line[first] == '#')
        {
            if (optionsSeen)
                continue; // later option lines are ignored, as readers do
            optionsSeen = true;
            std::string why;
            if (!ParseOptions(line.substr(first), unit, format, why))
            {
                error = "line " + std::to_string(lineNumber) + ": " + why;
                return false;
            }
            continue;
        }
        // Numbers are pooled across lines, so a frequency point may wrap over as many lines as it
        // likes.
        std::istringstream values(line);
        std::string token;
        while (values >> token)
        {
            char* end = nullptr;
            const double v = std::strtod(token.c_str(), &end);
            // The whole token must be consumed, so "1.5x" fails; the finite check also turns away
            // "nan", "inf" and overflowing values such as "1e999".
            if (end == token.c_str() || *end != '\0' || !std::isfinite(v))
            {
                error = "line " + std::to_string(lineNumber) + ": \"" + token + "\" is not a number";
                return false;
            }
            numbers.push_back(v);
            lineOfNumber.push_back(lineNumber);
        }
    }
    // One frequency plus two numbers per matrix entry: 3 for one port, 9 for two, 33 for four.
    const size_t perPoint = 1 + 2 * size_t(ports) * size_t(ports);
    if (numbers.empty())
    {
        error = "no data";
        return false;
    }
    if (numbers.size() % perPoint != 0)
    {
        error = "line " + std::to_string(lineOfNumber.back()) + ": the data end inside a frequency point (" +
                std::to_string(perPoint) + " numbers per point)";
        return false;
    }
    // Filled apart from out, which therefore stays untouched when a later point is refused.
    TouchstoneData data;
    data.ports = ports;
    for (size_t k = 0; k < numbers.size(); k += perPoint)
    {
        const double f = numbers[k] * unit;
        // Equal frequencies are refused too, as the interpolation divides by the difference of
        // neighbours. Zero is allowed for the first point.
        if (f < 0.0 || (!data.frequencies.empty() && f <= data.frequencies.back()))
        {
            error = "line " + std::to_string(lineOfNumber[k]) + ": frequencies must rise";
            return false;
        }
        // Starts at zero, so entries beyond the file's ports stay zero in the fixed-size matrix.
        SMatrix m{};
        for (int i = 0; i < ports * ports; ++i)
        {
            const Complex v = ToComplex(format, numbers[k + 1 + 2 * i], numbers[k + 2 + 2 * i]);
            // Two-port files list S11 S21 S12 S22; the others row by row.
            int r = i / ports;
            int c = i % ports;
            // For two ports the second pair, i = 1, first lands on row 0, column 1; the swap makes
            // it row 1, column 0, which is S21.
            if (ports == 2)
                std::swap(r, c);
            m[r][c] = v;
        }
        data.frequencies.push_back(f);
        data.matrices.push_back(m);
    }
    out = std::move(data);
    return true;
}

bool ReadTouchstone(const std::string& path, TouchstoneData& out, std::string& error)
{
    const int ports = TouchstonePortsFromName(path);
    if (ports == 0)
    {
        error = path + ": the name must end in .s1p, .s2p, .s3p or .s4p";
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        error = path + ": cannot be opened";
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    // Kept separate so that the parser's message can be prefixed with the path.
    std::string why;
    if (!ParseTouchstone(text.str(), ports, out, why))
    {
        error = path + ": " + why;
        return false;
    }
    return true;
}

SMatrix InterpolateTouchstone(const TouchstoneData& data, double f)
{
    const std::vector<double>& x = data.frequencies;
    if (x.empty())
        return SMatrix{};
    // Outside the measured range the nearest end point is held rather than extrapolated; a
    // single-point file always ends in one of these two returns.
    if (f <= x.front())
        return data.matrices.front();
    if (f >= x.back())
        return data.matrices.back();
    // Finds the first frequency strictly above f. The returns above leave f strictly inside the
    // range, so hi is at least 1 and still a valid index.
    const size_t hi = static_cast<size_t>(std::upper_bound(x.begin(), x.end(), f) - x.begin());
    const size_t lo = hi - 1;
    // Real and imaginary parts are blended linearly, not magnitude and phase. Between points at 1
    // and 2 GHz, 1.25 GHz gives t = 0.25, a quarter of the way to the upper matrix.
    const double t = (f - x[lo]) / (x[hi] - x[lo]);
    SMatrix m{};
    for (int r = 0; r < kMaxPorts; ++r)
        for (int c = 0; c < kMaxPorts; ++c)
            m[r][c] = data.matrices[lo][r][c] + t * (data.matrices[hi][r][c] - data.matrices[lo][r][c]);
    return m;
}

SMatrixFunction TouchstoneDevice(TouchstoneData data)
{
    // Copies of the returned function share this one data set, which lives as long as the last of
    // them.
    auto shared = std::make_shared<const TouchstoneData>(std::move(data));
    return [shared](double f) { return InterpolateTouchstone(*shared, f); };
}

} // namespace sim
