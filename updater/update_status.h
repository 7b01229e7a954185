// The numbers the updater window shows while an update downloads: the
// archive's size, the speed and the amount done in kilobytes with at most
// two decimals, and the share done in whole percent.
//
// Stateless; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace vidmora::updater {

// bytes / 1024 rounded to two decimals, trailing zeros dropped, then the
// unit: 2048000 bytes with "KB" gives "2000KB", 1536 gives "1.5KB".
std::string KilobytesText(std::int64_t bytes, const std::string& unit);

// The part of the size and of the amount done: "KB".
std::string SizeText(std::int64_t bytes);
// The speed part: bytes per second in kilobytes, then "kb/秒".
std::string SpeedText(std::int64_t bytes_per_second);

// done / total × 100, truncated to a whole number and kept within 0..100; 0
// while the total is unknown (zero or less).
int ProgressPercent(std::int64_t done, std::int64_t total);
// "50%".
std::string PercentText(int percent);

}  // namespace vidmora::updater
