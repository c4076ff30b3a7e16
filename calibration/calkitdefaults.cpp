// The built-in kits written on the first start (and into the backup archive).
#include <cstdio>
#include <string>
#include <vector>

#include "calibration/calkitfile.h"

namespace
{
// One standard of a built-in kit. The tables below fill it by position, so the member order is
// part of their meaning: swapping delay and z0 here would still compile and exchange the two
// values in each kit.
struct StdDef
{
    const char* label;
    // A CCalKit::StdTypeCode value written as a plain number: 0 open, 1 short, 2 load, 3 thru.
    int type;
    double fmin, fmax;
    double c[4]; // held units: 1e-15 F, 1e-27 F/Hz, 1e-36 F/Hz^2, 1e-45 F/Hz^3
    double l[4]; // held units: 1e-12 H, 1e-24 H/Hz, 1e-33 H/Hz^2, 1e-42 H/Hz^3
    double delay, z0, loss;
};

struct KitDef
{
    // An owned string, unlike the literal-backed description, because the user kits' label is
    // built in a local buffer that is gone once KitFor returns.
    std::string label;
    const char* description;
    std::vector<StdDef> standards;
    // Applies to the whole kit; a table that leaves it out is coaxial.
    int media = CCalKit::kMediaCoaxial;
};

constexpr double kTop = 999e9;

// A coaxial family: one open, one short, a broadband load and a flush thru.
KitDef Coaxial(const std::string& label, const char* description, double z0, double fmax, const double c[4],
               double openDelay, const double l[4], double shortDelay, double loss)
{
    // The position in this list becomes the standard's number, from 1. The coefficients are copied
    // out of the arrays, and the loss goes to the open and short only; load and thru have neither
    // delay nor loss.
    return {label,
            description,
            {{"Open", 0, 0, fmax, {c[0], c[1], c[2], c[3]}, {0, 0, 0, 0}, openDelay, z0, loss},
             {"Short", 1, 0, fmax, {0, 0, 0, 0}, {l[0], l[1], l[2], l[3]}, shortDelay, z0, loss},
             {"Broadband", 2, 0, fmax, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, z0, 0},
             {"Thru", 3, 0, fmax, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, z0, 0}}};
}

KitDef Ideal(const std::string& label, const char* description, double z0)
{
    // With zero coefficients, delays and loss, open and short differ only in label and type.
    const double zero[4] = {0, 0, 0, 0};
    return Coaxial(label, description, z0, kTop, zero, 0, zero, 0, 0);
}

// Kits with both connector genders: open and short of each, load and thru.
KitDef Sexed(const char* label, const char* description, const double cm[4], const double cf[4],
             double delayM, double delayF, const double lm[4], const double lf[4], double shortM,
             double shortF, double loss, double fmax)
{
    // Six standards, so the numbers shift against a coaxial kit: opens 1 and 2, shorts 3 and 4,
    // load 5, thru 6. The -M- one comes first in each pair, and FindStandardOfType therefore
    // returns it. The impedance is fixed at 50 ohm.
    return {label,
            description,
            {{"Open -M-", 0, 0, fmax, {cm[0], cm[1], cm[2], cm[3]}, {0, 0, 0, 0}, delayM, 50, loss},
             {"Open -F-", 0, 0, fmax, {cf[0], cf[1], cf[2], cf[3]}, {0, 0, 0, 0}, delayF, 50, loss},
             {"Short -M-", 1, 0, fmax, {0, 0, 0, 0}, {lm[0], lm[1], lm[2], lm[3]}, shortM, 50, loss},
             {"Short -F-", 1, 0, fmax, {0, 0, 0, 0}, {lf[0], lf[1], lf[2], lf[3]}, shortF, 50, loss},
             {"Broadband", 2, 0, fmax, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 50, 0},
             {"Thru", 3, 0, fmax, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 50, 0}}};
}

KitDef Waveguide()
{
    // X band: the lower limit is the guide's cut-off frequency.
    const double fc = 6.557e9, fmax = 12.4e9;
    // The label must keep "11644A", which IsWaveguideKit searches for. There is no open; a second
    // short with a 33.3 ps offset stands beside the plain one. Impedance is given as 1 rather than
    // in the coaxial kits' 50 or 75 ohm.
    return {"X11644A",
            "X-Band Waveguide Calibration Kit",
            {{"Short", 1, fc, fmax, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 1, 0},
             {"Offset Short", 1, fc, fmax, {0, 0, 0, 0}, {0, 0, 0, 0}, 33.3e-12, 1, 0},
             {"Load", 2, fc, fmax, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 1, 0},
             {"Thru", 3, fc, fmax, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 1, 0}},
            CCalKit::kMediaWaveguide};
}

KitDef KitFor(int slot)
{
    // Values are in the kit's held units, and the file writer divides them back to SI: the 92.5
    // here is written as C0=9.2500E-14.
    static const double nOpen[4] = {92.5, -180.0, 22.0, -0.25};
    static const double nShort[4] = {3.2, -120.0, 14.0, -0.18};
    static const double smaOpen[4] = {48.0, -300.0, 25.0, -0.15};
    static const double smaShort[4] = {2.1, -140.0, 9.0, -0.1};
    static const double k292Open[4] = {36.0, -250.0, 18.0, -0.12};
    static const double k292Short[4] = {1.6, -90.0, 6.0, -0.05};
    static const double k24Open[4] = {29.0, -180.0, 12.0, -0.08};
    static const double k24Short[4] = {1.2, -60.0, 4.0, -0.03};
    static const double k7Open[4] = {90.0, 310.0, -60.0, 1.6};
    static const double k716Open[4] = {160.0, -420.0, 40.0, -0.6};
    static const double zero[4] = {0, 0, 0, 0};
    static const double n75Open[4] = {64.0, -150.0, 18.0, -0.2};
    // The slot also fixes the file, since FileName adds one: slot 9 is CalKit10.ckd. Reordering
    // the cases would change which kit replaces a missing or damaged file.
    switch (slot)
    {
    case 0:
        return Ideal("Ideal 50 Ohm", "Ideal 50 Ohm Standards", 50);
    case 1:
        return Coaxial("Type-N 50", "Type-N 50 Ohm Calibration Kit", 50, 18e9, nOpen, 57.2e-12, nShort,
                       63.0e-12, 0.9e9);
    case 2:
        return Coaxial("Type-N 75", "Type-N 75 Ohm Calibration Kit", 75, 3e9, n75Open, 41.0e-12, zero,
                       43.5e-12, 1.1e9);
    case 3:
        // Shares its coefficient arrays with slot 4, so an edit to smaOpen or smaShort alters both
        // kits; only delays, loss and upper frequency differ.
        return Coaxial("3.5mm", "3.5mm Calibration Kit", 50, 26.5e9, smaOpen, 29.2e-12, smaShort, 31.8e-12,
                       2.2e9);
    case 4:
        return Coaxial("SMA", "SMA Calibration Kit", 50, 18e9, smaOpen, 26.5e-12, smaShort, 27.9e-12, 2.0e9);
    case 5:
        return Coaxial("2.92mm", "2.92mm Calibration Kit", 50, 40e9, k292Open, 21.0e-12, k292Short, 22.8e-12,
                       2.8e9);
    case 6:
        return Coaxial("2.4mm", "2.4mm Calibration Kit", 50, 50e9, k24Open, 18.1e-12, k24Short, 19.6e-12,
                       3.2e9);
    case 7:
        return Coaxial("7mm", "7mm Calibration Kit", 50, 18e9, k7Open, 0, zero, 0, 0.7e9);
    case 8:
        return Coaxial("7-16", "7-16 Calibration Kit", 50, 7.5e9, k716Open, 48.0e-12, zero, 51.0e-12, 0.5e9);
    case 9:
    {
        static const double cm[4] = {49.0, -310.0, 23.0, -0.16};
        static const double cf[4] = {46.0, -290.0, 21.0, -0.15};
        static const double lm[4] = {2.08, -140.0, 9.5, -0.10};
        static const double lf[4] = {1.95, -130.0, 9.0, -0.09};
        return Sexed("85052D", "3.5mm Calibration Kit", cm, cf, 29.24e-12, 17.54e-12, lm, lf, 31.79e-12,
                     16.99e-12, 2.36e9, 26.5e9);
    }
    case 10:
    {
        static const double cm[4] = {88.3, 168.9, -7.2, 0.05};
        static const double cf[4] = {85.5, 152.0, -6.1, 0.04};
        static const double lm[4] = {0.0, 0.0, 0.0, 0.0};
        static const double lf[4] = {0.0, 0.0, 0.0, 0.0};
        return Sexed("85054D", "Type-N 50 Ohm Calibration Kit", cm, cf, 57.93e-12, 17.56e-12, lm, lf,
                     63.04e-12, 17.54e-12, 0.93e9, 18e9);
    }
    case 11:
        return Ideal("Ideal 75 Ohm", "Ideal 75 Ohm Standards", 75);
    case 12:
        return Waveguide();
    default:
    {
        // Remaining slots get an ideal 50 ohm kit to start from, numbered like their files: slot
        // 13 is "User 14".
        char label[16];
        std::snprintf(label, sizeof label, "User %02d", slot + 1);
        return Ideal(label, "User Calibration Kit", 50);
    }
    }
}
} // namespace

CCalKit CCalKitFile::DefaultKit(int slot)
{
    CCalKit kit;
    // A slot out of range yields an untouched kit, named "NULL", with no classes or standards.
    if (slot < 0 || slot >= kKitCount)
        return kit;
    const KitDef def = KitFor(slot);
    kit.SetName(def.label);
    kit.SetDescription(def.description);
    static const char* const kClassKeys[4] = {"Open", "Short", "Load", "Thru"};
    kit.SetClassCount(4);
    for (int k = 0; k < 4; ++k)
    {
        std::string members;
        // Builds the class's list of standard numbers, from 1 and joined by commas. For the 85052D
        // kit "Short" becomes "3,4"; for the waveguide kit "Open" stays empty but keeps its entry.
        for (size_t i = 0; i < def.standards.size(); ++i)
            if (CCalKit::ClassKindOfType(def.standards[i].type) == k)
                members += (members.empty() ? "" : ",") + std::to_string(i + 1);
        kit.SetClassName(k, kClassKeys[k]);
        kit.SetClassValue(k, members);
    }
    // The file writer goes by this count, so standards beyond it would not reach the file. The
    // counters per type group are not filled here; reading the file with countTypes set does that.
    kit.SetStandardCount(int(def.standards.size()));
    for (int i = 0; i < int(def.standards.size()); ++i)
    {
        const StdDef& s = def.standards[size_t(i)];
        kit.SetStandardLabel(i, s.label);
        // Must stay i + 1 to agree with the numbers listed in the class values above.
        kit.SetStandardNo(i, i + 1);
        kit.SetStandardType(i, s.type);
        kit.SetFmin(i, s.fmin);
        kit.SetFmax(i, s.fmax);
        kit.SetC0(i, s.c[0]), kit.SetC1(i, s.c[1]), kit.SetC2(i, s.c[2]), kit.SetC3(i, s.c[3]);
        kit.SetL0(i, s.l[0]), kit.SetL1(i, s.l[1]), kit.SetL2(i, s.l[2]), kit.SetL3(i, s.l[3]);
        kit.SetOffsetDelay(i, s.delay);
        kit.SetOffsetZ0(i, s.z0);
        kit.SetOffsetLoss(i, s.loss);
        kit.SetMedia(i, def.media);
    }
    return kit;
}
