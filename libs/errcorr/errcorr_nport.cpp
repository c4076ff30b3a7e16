// Correction of a whole 2-, 3- or 4-port S-matrix at one point: S = A (I + C)^-1
// with A the measured matrix normalised by the tracking terms and C the source
// and load matches. All intermediate matrices live on the caller's stack, so
// calls may run on several threads at once.

#include "errcorr.h"
#include "errcorr_complex.h"

using errcorr::Complex;
using errcorr::Div;
using errcorr::Floored;

namespace
{

template <int N> using Matrix = Complex[N][N];

// Index of the first term of port pair (p, q), p < q, 0-based ports.
constexpr int kPairBase[4][4] = {
    {0, 12, 18, 24},
    {12, 0, 30, 36},
    {18, 30, 0, 42},
    {24, 36, 42, 0},
};

// Isolation, load match and tracking of element (i, j), i != j: port j
// drives, port i receives. Each pair stores the lower-index-drives triple
// first.
inline int TransmissionIndex(int i, int j)
{
    return kPairBase[i][j] + (i > j ? 0 : 3);
}

inline Complex Det2(const Complex& a, const Complex& b, const Complex& c, const Complex& d)
{
    return a * d - b * c;
}

// Adjugate over the determinant, no pivoting; the determinant is not floored.
void Invert(const Matrix<2>& b, Matrix<2>& inv)
{
    const Complex s = Div(1.0, Det2(b[0][0], b[0][1], b[1][0], b[1][1]));
    inv[0][0] = b[1][1] * s;
    inv[0][1] = -b[0][1] * s;
    inv[1][0] = -b[1][0] * s;
    inv[1][1] = b[0][0] * s;
}

void Invert(const Matrix<3>& b, Matrix<3>& inv)
{
    Complex cof[3][3];
    for (int i = 0; i < 3; ++i)
    {
        const int i1 = (i + 1) % 3;
        const int i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j)
        {
            const int j1 = (j + 1) % 3;
            const int j2 = (j + 2) % 3;
            // Cyclic order carries the cofactor's sign.
            cof[i][j] = b[i1][j1] * b[i2][j2] - b[i1][j2] * b[i2][j1];
        }
    }
    const Complex s = Div(1.0, b[0][0] * cof[0][0] + b[0][1] * cof[0][1] + b[0][2] * cof[0][2]);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            inv[i][j] = cof[j][i] * s;
}

// The sixteen cofactors share the 2x2 minors of rows 0-1 and rows 2-3
// (Laplace expansion); the determinant is expanded the same way.
void Invert(const Matrix<4>& m, Matrix<4>& inv)
{
    const Complex s0 = Det2(m[0][0], m[0][1], m[1][0], m[1][1]);
    const Complex s1 = Det2(m[0][0], m[0][2], m[1][0], m[1][2]);
    const Complex s2 = Det2(m[0][0], m[0][3], m[1][0], m[1][3]);
    const Complex s3 = Det2(m[0][1], m[0][2], m[1][1], m[1][2]);
    const Complex s4 = Det2(m[0][1], m[0][3], m[1][1], m[1][3]);
    const Complex s5 = Det2(m[0][2], m[0][3], m[1][2], m[1][3]);
    const Complex c0 = Det2(m[2][0], m[2][1], m[3][0], m[3][1]);
    const Complex c1 = Det2(m[2][0], m[2][2], m[3][0], m[3][2]);
    const Complex c2 = Det2(m[2][0], m[2][3], m[3][0], m[3][3]);
    const Complex c3 = Det2(m[2][1], m[2][2], m[3][1], m[3][2]);
    const Complex c4 = Det2(m[2][1], m[2][3], m[3][1], m[3][3]);
    const Complex c5 = Det2(m[2][2], m[2][3], m[3][2], m[3][3]);
    const Complex s = Div(1.0, s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0);

    inv[0][0] = (m[1][1] * c5 - m[1][2] * c4 + m[1][3] * c3) * s;
    inv[0][1] = (m[0][2] * c4 - m[0][1] * c5 - m[0][3] * c3) * s;
    inv[0][2] = (m[3][1] * s5 - m[3][2] * s4 + m[3][3] * s3) * s;
    inv[0][3] = (m[2][2] * s4 - m[2][1] * s5 - m[2][3] * s3) * s;
    inv[1][0] = (m[1][2] * c2 - m[1][0] * c5 - m[1][3] * c1) * s;
    inv[1][1] = (m[0][0] * c5 - m[0][2] * c2 + m[0][3] * c1) * s;
    inv[1][2] = (m[3][2] * s2 - m[3][0] * s5 - m[3][3] * s1) * s;
    inv[1][3] = (m[2][0] * s5 - m[2][2] * s2 + m[2][3] * s1) * s;
    inv[2][0] = (m[1][0] * c4 - m[1][1] * c2 + m[1][3] * c0) * s;
    inv[2][1] = (m[0][1] * c2 - m[0][0] * c4 - m[0][3] * c0) * s;
    inv[2][2] = (m[3][0] * s4 - m[3][1] * s2 + m[3][3] * s0) * s;
    inv[2][3] = (m[2][1] * s2 - m[2][0] * s4 - m[2][3] * s0) * s;
    inv[3][0] = (m[1][1] * c1 - m[1][0] * c3 - m[1][2] * c0) * s;
    inv[3][1] = (m[0][0] * c3 - m[0][1] * c1 + m[0][2] * c0) * s;
    inv[3][2] = (m[3][1] * s1 - m[3][0] * s3 - m[3][2] * s0) * s;
    inv[3][3] = (m[2][0] * s3 - m[2][1] * s1 + m[2][2] * s0) * s;
}

template <int N> void Correct(const Complex* measured, const Complex* terms, Complex* corrected)
{
    // Numerator, tracking and match term of every element, row-major.
    Complex num[N * N];
    Complex track[N * N];
    Complex match[N * N];
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j)
        {
            const int k = N * i + j;
            const int t = i == j ? 3 * j : TransmissionIndex(i, j);
            // Reflection: ED, ES, ER; transmission: EX, EL, ET.
            num[k] = measured[4 * i + j] - Floored(terms[t]);
            match[k] = Floored(terms[t + 1]);
            track[k] = Floored(terms[t + 2]);
        }
    Complex norm[N * N];
    int k = 0;
    for (; k + 1 < N * N; k += 2)
        errcorr::Div2(num[k], track[k], num[k + 1], track[k + 1], norm[k], norm[k + 1]);
    if (k < N * N)
        norm[k] = Div(num[k], track[k]);

    Matrix<N> a;
    Matrix<N> b;
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j)
        {
            a[i][j] = norm[N * i + j];
            b[i][j] = match[N * i + j] * a[i][j];
            if (i == j)
                b[i][j] += 1.0;
        }
    Matrix<N> inv;
    Invert(b, inv);
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j)
        {
            Complex sum = a[i][0] * inv[0][j];
            for (int k = 1; k < N; ++k)
                sum += a[i][k] * inv[k][j];
            corrected[4 * i + j] = sum;
        }
}

} // namespace

int CErrCorr::TCorFourPort(int n, const Complex* measured, const Complex* terms, Complex* corrected) const
{
    if (!measured || !terms || !corrected)
        return -1;
    switch (n)
    {
    case 1:
    {
        const Complex e = measured[0] - Floored(terms[0]);
        corrected[0] = errcorr::FlooredDiv(e, Floored(terms[2]) + Floored(terms[1]) * e);
        return 0;
    }
    case 2:
        Correct<2>(measured, terms, corrected);
        return 0;
    case 3:
        Correct<3>(measured, terms, corrected);
        return 0;
    case 4:
        Correct<4>(measured, terms, corrected);
        return 0;
    default:
        return -1;
    }
}
