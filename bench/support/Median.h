// The median the benchmarks print: the middle value of the runs, or the mean of the two middle
// ones for an even count (0 for none).
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace BenchSupport {

inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

} // namespace BenchSupport
