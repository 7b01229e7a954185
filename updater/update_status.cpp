/*
 * Turns byte counts into the kilobyte texts and whole percentages the updater window shows.
 * KilobytesText does the rounding and trimming that SizeText and SpeedText share, and
 * ProgressPercent gives the number that PercentText prints.
 */
#include "updater/update_status.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vidmora::updater {

std::string KilobytesText(std::int64_t bytes, const std::string& unit) {
    // Rounded in hundredths first, so that the printed text and the rounding
    // agree (2047.999 shows as "2048", never as "2048.00").
    const long long hundredths = std::llround(static_cast<double>(bytes) * 100.0 / 1024.0);
    // The sign is printed apart from the magnitude, so -150 hundredths gives "-1.50" (then "-1.5")
    // and never a minus inside the fraction.
    const long long magnitude = std::llabs(hundredths);
    char text[48];
    std::snprintf(text, sizeof text, "%s%lld.%02lld", hundredths < 0 ? "-" : "", magnitude / 100, magnitude % 100);
    std::string number = text;
    while (number.back() == '0') number.pop_back();
    // The zero loop stops at the point that every text holds, so whole-number zeros survive:
    // "2000.00" becomes "2000." and then "2000".
    if (number.back() == '.') number.pop_back();
    return number + unit;
}

std::string SizeText(std::int64_t bytes) { return KilobytesText(bytes, "KB"); }

std::string SpeedText(std::int64_t bytes_per_second) { return KilobytesText(bytes_per_second, "kb/秒"); }

int ProgressPercent(std::int64_t done, std::int64_t total) {
    if (total <= 0) return 0;
    // A done count above the total would give more than 100, and the clamp keeps it at 100.
    const std::int64_t percent = done * 100 / total;
    return static_cast<int>(std::clamp<std::int64_t>(percent, 0, 100));
}

std::string PercentText(int percent) { return std::to_string(percent) + "%"; }

}  // namespace vidmora::updater
