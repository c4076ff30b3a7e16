#include <cmath>

#include "core/smoothcomplexdata.h"

void SmoothComplexData(std::complex<float>* data, int n)
{
    if (data == nullptr || n <= 0)
        return;
    double turns = 0;
    double previous = 0;
    for (int i = 0; i < n; ++i)
    {
        const std::complex<double> z(data[i].real(), data[i].imag());
        const double wrapped = std::arg(z) * 180.0 / M_PI;
        if (i > 0)
        {
            if (previous > 90.0 && wrapped < -90.0)
                turns += 360.0;
            else if (previous < -90.0 && wrapped > 90.0)
                turns -= 360.0;
        }
        previous = wrapped;
        data[i] = {float(std::abs(z)), float(wrapped + turns)};
    }
}
