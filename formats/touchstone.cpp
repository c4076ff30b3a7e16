/*
 * Writes one channel's S-parameters as 1-port to 4-port text files. A save enters through
 * SaveTouchstone, which checks the request, starts the hand-shake that holds off the measurement
 * thread, and then hands over to a mixed-mode writer or to one of the plain writers here. A plain
 * writer puts out the common header, the column comments, the option line and then one line or
 * block per stimulus point. The number format travels in the SnpContext, so column titles, option
 * line and data pairs are all derived from the same ctx.format and stay in agreement.
 */
#include "formats/touchstone.h"

#include <algorithm>
#include <array>

#include "core/appconfig.h"
#include "core/crcfile.h"
#include "core/globals.h"
#include "core/utils.h"
#include "errcorr.h"
#include "formats/exporttext.h"
#include "formats/touchstone_mixed.h"
#include "model/channel.h"

namespace
{
const CErrCorr& Calculator()
{
    // Format math has no state of its own but the system impedance, which
    // these conversions do not use.
    static const CErrCorr fallback;
    // The pointer is looked up on each call, so a conversion also works while g_pErrCorr is null
    // and switches to the shared object once it is set.
    return g_pErrCorr ? *g_pErrCorr : fallback;
}

const char* ColumnSuffix(SnpFormat format)
{
    switch (format)
    {
    case SnpFormat::MagnitudeAngle:
        return "Mag/Ang";
    case SnpFormat::DbAngle:
        return "dB/Ang";
    case SnpFormat::RealImaginary:
        break;
    }
    return "Re/Im";
}

// The MA, DB or RI token tells a reader how to interpret the pairs, so it must change together
// with the cases of ConvertSnpValue.
std::string OptionLine(SnpFormat format)
{
    switch (format)
    {
    case SnpFormat::MagnitudeAngle:
        return "# Hz S MA R 50\r\n";
    case SnpFormat::DbAngle:
        return "# Hz S DB R 50\r\n";
    case SnpFormat::RealImaginary:
        break;
    }
    return "# Hz S RI R 50\r\n";
}

int PointCount(const SnpContext& ctx)
{
    // Clamping bounds the loops over the stimulus and S-parameter arrays to kPoints; a negative
    // count becomes 0 and gives a file without data lines.
    return std::clamp(ctx.channel->GetPoints(), 0, CChannel::kPoints);
}

// S(i, j) of the channel's store at a point, ports 1-based.
std::complex<double> SAt(CChannel& channel, int i, int j, int point)
{
    // The store is indexed row by row over four ports: S(2,3) is entry 1 * 4 + 2 = 6. Nothing is
    // checked here, so callers must pass ports 1 to 4 and a point below PointCount.
    return channel.GetSParamArray((i - 1) * 4 + (j - 1))[point];
}

// " x y" pairs of values, each "%+-.11E".
std::string Pairs(SnpFormat format, const std::complex<double>* values, int n)
{
    std::string text;
    for (int k = 0; k < n; ++k)
    {
        const auto [x, y] = ConvertSnpValue(format, values[k]);
        // Every pair brings its own leading blank, and the plus flag forces a sign: 0.5 is written
        // as +5.00000000000E-01.
        text += ExportText(" %+-.11E %+-.11E", x, y);
    }
    return text;
}

// Writes the n x n matrix of the listed ports, one text line per matrix row, with the stimulus
// only on the first row of a point. The row buffer holds four values, so n must not exceed 4.
void WriteMatrixFile(CCrcFile& file, const SnpContext& ctx, const int* ports, int n)
{
    CChannel& ch = *ctx.channel;
    const double* stimulus = ch.GetStimulusArray();
    const int points = PointCount(ctx);
    std::array<std::complex<double>, 4> row{};
    ExportLines lines(file);
    for (int p = 0; p < points; ++p)
    {
        std::string block;
        for (int r = 0; r < n; ++r)
        {
            for (int c = 0; c < n; ++c)
                row[size_t(c)] = SAt(ch, ports[r], ports[c], p);
            const std::string pairs = Pairs(ctx.format, row.data(), n);
            // The text from Pairs starts with a blank. Three-port lines cut it off with substr(1)
            // because a tab already separates the fields; other sizes keep it.
            if (n == 3)
                // The first pair follows a tab, not a blank.
                block += r == 0 ? ExportText("%.11E\t", stimulus[p]) + pairs.substr(1) + "\r\n"
                                : "\t\t\t" + pairs.substr(1) + "\r\n";
            else
                block += (r == 0 ? ExportText("%.11E", stimulus[p]) : std::string("\t\t")) + pairs + "\r\n";
        }
        // The rows of a point are handed over as one block, once all of them are built.
        lines.Add(block);
    }
}
} // namespace

SnpFormat SnpFormatFromText(const std::string& text)
{
    if (text == "Magnitude-Angle")
        return SnpFormat::MagnitudeAngle;
    if (text == "dB-Angle")
        return SnpFormat::DbAngle;
    return SnpFormat::RealImaginary;
}

std::pair<double, double> ConvertSnpValue(SnpFormat format, std::complex<double> s)
{
    const CErrCorr& math = Calculator();
    // A zero has no angle; it is written as 0, as the plain zero rule has it.
    const bool zero = s.real() == 0.0 && s.imag() == 0.0;
    switch (format)
    {
    case SnpFormat::MagnitudeAngle:
        return {math.TGetMagnLinear(s), zero ? 0.0 : math.TGetPhaseDegrees(s)};
    case SnpFormat::DbAngle:
        return {math.TGetMagnRL(s), zero ? 0.0 : math.TGetPhaseDegrees(s)};
    case SnpFormat::RealImaginary:
        break;
    }
    return {s.real(), s.imag()};
}

SnpSaveSettings& TouchstoneSaveSettings()
{
    // One object for the whole process, created on first use. Callers get a reference, so a change
    // made through it is seen by the next MakeSnpContext.
    static SnpSaveSettings settings;
    return settings;
}

SnpContext MakeSnpContext(CChannel* channel, int channelIndex)
{
    SnpContext ctx;
    ctx.channel = channel;
    ctx.channelIndex = channelIndex;
    ctx.model = Config().m_strModel;
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &ctx.time);
    // The format is fixed here. A later change of the settings' formatText does not affect a
    // context that already exists, and SaveTouchstone reads only ctx.format.
    ctx.format = SnpFormatFromText(TouchstoneSaveSettings().formatText);
    return ctx;
}

void GetSnpPortPair(int selection, int* i, int* j)
{
    static constexpr int kPairs[6][2] = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
    if (selection < 0 || selection > 5)
        return;
    *i = kPairs[selection][0];
    *j = kPairs[selection][1];
}

void WriteSnpHeader(CCrcFile& file, const SnpContext& ctx)
{
    const std::tm& t = ctx.time;
    file.WriteText("!Norvane---" + ctx.model + "\r\n");
    file.WriteText(ExportText("!%2d/%2d\r\n", 32, ctx.channelIndex));
    // tm_year counts from 1900 and tm_mon from 0, hence the two corrections; a tm_mon of 0 is
    // printed as a blank and 1.
    file.WriteText(ExportText("!Date: %4d-%2d-%2d %2d:%2d:%2d\r\n", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                              t.tm_hour, t.tm_min, t.tm_sec));
    file.WriteText("!Data: Format(Calibration Info)\r\n");
}

bool WriteTouchstone1Port(CCrcFile& file, const SnpContext& ctx, int port)
{
    // Checked before the header is written, so a refused request leaves the file untouched.
    if (!ctx.channel || port < 1 || port > 4)
        return false;
    WriteSnpHeader(file, ctx);
    file.WriteText("!Freq " + CUtils::FormatSParamName(port, port) + " " + ColumnSuffix(ctx.format) + "\r\n");
    file.WriteText(OptionLine(ctx.format));
    CChannel& ch = *ctx.channel;
    const double* stimulus = ch.GetStimulusArray();
    const int points = PointCount(ctx);
    ExportLines lines(file);
    for (int p = 0; p < points; ++p)
    {
        const auto [x, y] = ConvertSnpValue(ctx.format, SAt(ch, port, port, p));
        lines.Add(ExportText("%.11E %+-.11E %+-.11E\r\n", stimulus[p], x, y));
    }
    return true;
}

bool WriteTouchstone2Port(CCrcFile& file, const SnpContext& ctx, int selection)
{
    if (!ctx.channel || selection < 0 || selection > 5)
        return false;
    int i = 1, j = 2;
    GetSnpPortPair(selection, &i, &j);
    WriteSnpHeader(file, ctx);
    const char* header =
        ctx.format == SnpFormat::MagnitudeAngle
            ? "!Freq     S%d%d: Mag/Ang\tS%d%d: Mag/Ang\t  S%d%d: Mag/Ang    S%d%d: Mag/Ang\r\n"
        : ctx.format == SnpFormat::DbAngle
            ? "!Freq     S%d%d: dB/Ang\t   S%d%d: dB/Ang\t  S%d%d: dB/Ang    S%d%d: dB/Ang\r\n"
            : "!Freq     S%d%d: Re/Im\t   S%d%d: Re/Im\t  S%d%d: Re/Im    S%d%d: Re/Im\r\n";
    // The arguments name the columns in the order S(i,i), S(j,i), S(i,j), S(j,j), which must match
    // the array filled for each point below.
    file.WriteText(ExportText(header, i, i, j, i, i, j, j, j));
    file.WriteText(OptionLine(ctx.format));
    CChannel& ch = *ctx.channel;
    const double* stimulus = ch.GetStimulusArray();
    const int points = PointCount(ctx);
    ExportLines lines(file);
    for (int p = 0; p < points; ++p)
    {
        // Two-port Touchstone data run column by column, unlike the larger sizes: selection 3,
        // ports 2 and 3, gives S22, S32, S23, S33.
        const std::complex<double> v[4] = {SAt(ch, i, i, p), SAt(ch, j, i, p), SAt(ch, i, j, p),
                                           SAt(ch, j, j, p)};
        lines.Add(ExportText("%.11E", stimulus[p]) + Pairs(ctx.format, v, 4) + "\r\n");
    }
    return true;
}

bool WriteTouchstone3Port(CCrcFile& file, const SnpContext& ctx, int selection)
{
    if (!ctx.channel || selection < 0 || selection > 3)
        return false;
    // Each row leaves out one port and keeps the others ascending; selection 1 gives ports 1, 2
    // and 4. The same row drives both the column comments and the data.
    static constexpr int kTriples[4][3] = {{1, 2, 3}, {1, 2, 4}, {1, 3, 4}, {2, 3, 4}};
    const int* t = kTriples[selection];
    WriteSnpHeader(file, ctx);
    file.WriteText(ExportText("!Freq\tS%d%d:\t\tS%d%d:\t\tS%d%d:\r\n", t[0], t[0], t[0], t[1], t[0], t[2]));
    for (int r = 1; r < 3; ++r)
        file.WriteText(
            ExportText("!       S%d%d:\t\tS%d%d:\t\tS%d%d:\r\n", t[r], t[0], t[r], t[1], t[r], t[2]));
    file.WriteText(OptionLine(ctx.format));
    WriteMatrixFile(file, ctx, t, 3);
    return true;
}

bool WriteTouchstone4Port(CCrcFile& file, const SnpContext& ctx)
{
    if (!ctx.channel)
        return false;
    static constexpr int kPorts[4] = {1, 2, 3, 4};
    WriteSnpHeader(file, ctx);
    file.WriteText("!Freq\tS11:\t\tS12:\t\tS13:\t\tS14:\r\n");
    file.WriteText("!\t\tS21:\t\tS22:\t\tS23:\t\tS24:\r\n");
    file.WriteText("!\t\tS31:\t\tS32:\t\tS33:\t\tS34:\r\n");
    file.WriteText("!\t\tS41:\t\tS42:\t\tS43:\t\tS44:\r\n");
    file.WriteText(OptionLine(ctx.format));
    WriteMatrixFile(file, ctx, kPorts, 4);
    return true;
}

namespace
{
// Ends the hand-shake however the save leaves.
class SaveEnd
{
  public:
    explicit SaveEnd(ISnpSaveHandshake& h) : m_h(h) {}
    // The object is created only after BeginSave succeeded, so EndSave runs once for each started
    // hand-shake, also when a writer throws. Copying is disabled because a copy would call EndSave
    // a second time.
    ~SaveEnd() { m_h.EndSave(); }
    SaveEnd(const SaveEnd&) = delete;
    SaveEnd& operator=(const SaveEnd&) = delete;

  private:
    ISnpSaveHandshake& m_h;
};

// Repeats the writers' own ranges so that a bad request is refused before the hand-shake starts.
// The 4-port file uses all ports and ignores arg.
bool ValidArgument(int ports, int arg)
{
    switch (ports)
    {
    case 1:
        return arg >= 1 && arg <= 4;
    case 2:
        return arg >= 0 && arg <= 5;
    case 3:
        return arg >= 0 && arg <= 3;
    case 4:
        return true;
    default:
        return false;
    }
}
} // namespace

bool SaveTouchstone(CCrcFile* file, const SnpContext& ctx, int ports, int arg,
                    const SnpSaveSettings& settings, ISnpSaveHandshake& handshake, IMixedModeSource* mixed)
{
    // A request the writers cannot serve does not stop the sweeps.
    if (!file || !ctx.channel || !ValidArgument(ports, arg))
        return false;
    // A failed BeginSave returns before SaveEnd exists, so EndSave is not called for it.
    if (!handshake.BeginSave())
        return false;
    SaveEnd end(handshake);
    // Mixed mode needs both the setting and a source; with a null source the plain file is
    // written. The mixed selections come from the settings, although arg has still been checked
    // above.
    if (settings.mixedMode && mixed)
    {
        switch (ports)
        {
        case 1:
            WriteTouchstoneMixed1Port(*file, ctx, *mixed, settings.mixedSelection1);
            return true;
        case 2:
            WriteTouchstoneMixed2Port(*file, ctx, *mixed, settings.mixedSelection2);
            return true;
        case 3:
            if (WriteTouchstoneMixed3Port(*file, ctx, *mixed, settings.mixedSelection3))
                return true;
            break;
        default:
            if (WriteTouchstoneMixed4Port(*file, ctx, *mixed))
                return true;
            break;
        }
    }
    switch (ports)
    {
    case 1:
        return WriteTouchstone1Port(*file, ctx, arg);
    case 2:
        return WriteTouchstone2Port(*file, ctx, arg);
    case 3:
        return WriteTouchstone3Port(*file, ctx, arg);
    // ValidArgument let through only 1 to 4, so the default case here means 4 ports.
    default:
        return WriteTouchstone4Port(*file, ctx);
    }
}
