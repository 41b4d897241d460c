#include "scene/floattext.h"

#include <QString>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace Reader {

namespace {

// The texts no scaled product gives: Qt writes them.
int qtText(float v, char* out) {
    const QByteArray text = QString::number(v, 'g', 6).toLatin1();
    const int n = int(std::min<qsizetype>(text.size(), kFloatTextBytes));
    std::memcpy(out, text.constData(), size_t(n));
    return n;
}

// 10^(i - kPowerBias) for i in [0, 2 kPowerBias]: exact up to 10^22, the nearest double beyond
// and for negative powers. The scaling's error stays near 1e-16 of the number, far below the
// margin around ties.
constexpr int kPowerBias = 40;
constexpr double kPowers[2 * kPowerBias + 1] = {
    1e-40, 1e-39, 1e-38, 1e-37, 1e-36, 1e-35, 1e-34, 1e-33, 1e-32, 1e-31, 1e-30, 1e-29,
    1e-28, 1e-27, 1e-26, 1e-25, 1e-24, 1e-23, 1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17,
    1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9,  1e-8,  1e-7,  1e-6,  1e-5,
    1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,   1e2,   1e3,   1e4,   1e5,   1e6,   1e7,
    1e8,   1e9,   1e10,  1e11,  1e12,  1e13,  1e14,  1e15,  1e16,  1e17,  1e18,  1e19,
    1e20,  1e21,  1e22,  1e23,  1e24,  1e25,  1e26,  1e27,  1e28,  1e29,  1e30,  1e31,
    1e32,  1e33,  1e34,  1e35,  1e36,  1e37,  1e38,  1e39,  1e40};

double tenTo(int k) { return kPowers[k + kPowerBias]; }

}  // namespace

int floatText(float v, char* out) {
    const double a = std::fabs(double(v));
    if (!(a >= 1e-30 && a < 1e30)) return qtText(v, out);

    // k: the decimal exponent, 10^k <= a < 10^(k+1); first from the binary exponent
    // (log10 2 ~ 1233 / 4096), then set right against the table.
    std::uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    const int binary = int(bits >> 52) - 1023;  // a = 1.f * 2^binary
    int k = (binary * 1233) >> 12;
    while (a < tenTo(k)) --k;
    while (a >= tenTo(k + 1)) ++k;

    // The six digits: a scaled into [1e5, 1e6), rounded to the nearest integer. Qt rounds an
    // exact tie away from zero where printf rounds it to even; a number this close to a tie
    // is left to Qt, which decides it on the exact value.
    const double x = k <= 5 ? a * tenTo(5 - k) : a / tenTo(k - 5);
    const double whole = std::floor(x);
    const double fraction = x - whole;
    if (std::fabs(fraction - 0.5) < 1e-6 || whole < 99999.0 || whole > 999999.0)
        return qtText(v, out);
    long digits = long(whole) + (fraction > 0.5 ? 1 : 0);
    if (digits < 100000) return qtText(v, out);  // not seen: a below 10^k by the scaling's error
    if (digits == 1000000) {
        digits = 100000;
        ++k;
    }
    char d[6];
    for (int i = 5; i >= 0; --i, digits /= 10) d[i] = char('0' + digits % 10);
    int last = 5;  // the last digit written: trailing zeros are dropped
    while (last > 0 && d[last] == '0') --last;

    int n = 0;
    if (v < 0.0f) out[n++] = '-';
    if (k < -4 || k >= 6) {
        // d.ddddde+XX, at least two digits of exponent.
        out[n++] = d[0];
        if (last > 0) {
            out[n++] = '.';
            for (int i = 1; i <= last; ++i) out[n++] = d[i];
        }
        out[n++] = 'e';
        out[n++] = k < 0 ? '-' : '+';
        const int e = k < 0 ? -k : k;
        if (e >= 10)
            out[n++] = char('0' + e / 10);
        else
            out[n++] = '0';
        out[n++] = char('0' + e % 10);
    } else if (k >= 0) {
        for (int i = 0; i <= k; ++i) out[n++] = d[i];
        if (last > k) {
            out[n++] = '.';
            for (int i = k + 1; i <= last; ++i) out[n++] = d[i];
        }
    } else {
        out[n++] = '0';
        out[n++] = '.';
        for (int i = 0; i < -k - 1; ++i) out[n++] = '0';
        for (int i = 0; i <= last; ++i) out[n++] = d[i];
    }
    return n;
}

}  // namespace Reader
