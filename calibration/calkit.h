#pragma once

#include <array>
#include <string>

// One mechanical calibration kit: name, description, class table and up to
// 20 standards. The capacitance and inductance coefficients are held in the
// kit's scaled units (C0..C3 in 1e-15 F, 1e-27 F/Hz, 1e-36 F/Hz^2,
// 1e-45 F/Hz^3; L0..L3 in 1e-12 H, 1e-24 H/Hz, 1e-33 H/Hz^2, 1e-42 H/Hz^3);
// the kit file converts from and to SI units.
//
// Remote commands reach the setters with indexes from outside, so every
// accessor checks its index: a setter with an index outside 0..19 changes
// nothing, a getter returns the field's default.
class CCalKit
{
  public:
    static constexpr int kMaxStandards = 20;
    static constexpr int kMaxClasses = 20;
    static constexpr int kClassKinds = 5;

    // Standard type codes.
    enum StdTypeCode
    {
        kTypeNone = -1,
        kTypeOpen = 0,
        kTypeShort = 1,
        kTypeLoad = 2,
        kTypeThru = 3,
        kTypeUnknownThru = 4,
        kTypeArbitrary = 5
    };

    // Media codes of a standard: the kit pages show any code but coaxial
    // as waveguide.
    enum MediaCode
    {
        kMediaWaveguide = 0,
        kMediaCoaxial = 1
    };

    struct Standard
    {
        std::string label = "No Name";
        int no = 0;
        int stdType = kTypeNone;
        double fmin = 0;
        double fmax = 999e9;
        double c[4] = {0, 0, 0, 0};
        double l[4] = {0, 0, 0, 0};
        double offsetDelay = 0;
        double offsetZ0 = 0;
        double offsetLoss = 0;
        double arbImpedance = 0;
        int media = 0;
        int lengthType = 0;
    };

    CCalKit() = default;
    CCalKit(const CCalKit&) = default;
    CCalKit& operator=(const CCalKit&) = default;
    ~CCalKit() = default;

    std::string GetName() const { return m_strLabel; }
    void SetName(const std::string& name) { m_strLabel = name; }
    std::string GetDescription() const { return m_strDescription; }
    void SetDescription(const std::string& text) { m_strDescription = text; }
    int GetStandardCount() const { return m_nStandardCount; }
    int SetStandardCount(int n);
    int GetClassCount() const { return m_nClassCount; }
    int SetClassCount(int n);

    std::string GetClassName(int i) const;
    int SetClassName(int i, const std::string& key);
    std::string GetClassValue(int i) const;
    int SetClassValue(int i, const std::string& value);

    std::string GetStandardLabel(int i) const;
    int SetStandardLabel(int i, const std::string& label);
    int GetStandardNo(int i) const;
    int SetStandardNo(int i, int no);
    int GetStandardType(int i) const;
    int SetStandardType(int i, int type);
    double GetFmin(int i) const;
    int SetFmin(int i, double hz);
    double GetFmax(int i) const;
    int SetFmax(int i, double hz);
    double GetC0(int i) const { return Coefficient(i, false, 0); }
    double GetC1(int i) const { return Coefficient(i, false, 1); }
    double GetC2(int i) const { return Coefficient(i, false, 2); }
    double GetC3(int i) const { return Coefficient(i, false, 3); }
    int SetC0(int i, double v) { return SetCoefficient(i, false, 0, v); }
    int SetC1(int i, double v) { return SetCoefficient(i, false, 1, v); }
    int SetC2(int i, double v) { return SetCoefficient(i, false, 2, v); }
    int SetC3(int i, double v) { return SetCoefficient(i, false, 3, v); }
    double GetL0(int i) const { return Coefficient(i, true, 0); }
    double GetL1(int i) const { return Coefficient(i, true, 1); }
    double GetL2(int i) const { return Coefficient(i, true, 2); }
    double GetL3(int i) const { return Coefficient(i, true, 3); }
    int SetL0(int i, double v) { return SetCoefficient(i, true, 0, v); }
    int SetL1(int i, double v) { return SetCoefficient(i, true, 1, v); }
    int SetL2(int i, double v) { return SetCoefficient(i, true, 2, v); }
    int SetL3(int i, double v) { return SetCoefficient(i, true, 3, v); }
    // The coefficients of standard i in a set's record of a role (the six
    // records of a direction: open, short, load, ...): the open's role (0)
    // takes C0..C3, the short's (1) L0..L3, every other role zeros.
    void GetRoleCoefficients(int i, int role, double coef[4]) const;
    double GetOffsetDelay(int i) const;
    int SetOffsetDelay(int i, double s);
    double GetOffsetZ0(int i) const;
    int SetOffsetZ0(int i, double ohm);
    double GetOffsetLoss(int i) const;
    int SetOffsetLoss(int i, double loss);
    double GetArbImpedance(int i) const;
    int SetArbImpedance(int i, double ohm);
    int GetMedia(int i) const;
    int SetMedia(int i, int media);
    int GetLengthType(int i) const;
    int SetLengthType(int i, int type);

    // The first of standards 0 .. count-1 whose type is `type`, or -1.
    int FindStandardOfType(int type) const;
    // Kits whose label holds "11644A" are waveguide kits for the standard records.
    bool IsWaveguideKit() const { return m_strLabel.find("11644A") != std::string::npos; }
    // Counter of a standard type: 0 open, 1 short, 2 load, 3 thru (3 and 4), 4 arbitrary; -1 for others.
    static int ClassKindOfType(int type);

    // Counts standards 0 .. count-1 into the counters afresh, by their types.
    void RecountClassKinds();

    // Numbers of standards per type group (open, short, load, thru, arbitrary),
    // counted by the start-up kit loader, again when a standard's type is
    // edited, and read by the sub-class page.
    std::array<int, kClassKinds> m_nClassKindCount{};

  private:
    static bool InRange(int i) { return i >= 0 && i < kMaxStandards; }
    double Coefficient(int i, bool inductance, int k) const;
    int SetCoefficient(int i, bool inductance, int k, double v);

    std::string m_strLabel = "NULL";
    std::string m_strDescription;
    int m_nStandardCount = 0;
    int m_nClassCount = 0;
    std::array<std::string, kMaxClasses> m_strClassKey;
    std::array<std::string, kMaxClasses> m_strClassValue;
    std::array<Standard, kMaxStandards> m_std;
};
