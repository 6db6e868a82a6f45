#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace tarvo
{
/** A rank-2 tensor of floats (frames x values per frame), stored row after row.

    The network stage takes its input features in one and returns its
    activations (frames x 3: beat, downbeat, neither) in another, which the
    decoder reads by (frame, class). A default-constructed tensor has shape
    (0, 0) and no values.
*/
class NetworkTensor
{
public:
    NetworkTensor() = default;

    /** A tensor of the given shape, every value 0. */
    NetworkTensor (std::size_t numRows, std::size_t numColumns)
        : rows (numRows), columns (numColumns), values (numRows * numColumns, 0.0f) {}

    /** A tensor of the given shape over values laid out row after row (rows x columns of them). */
    NetworkTensor (std::size_t numRows, std::size_t numColumns, std::vector<float> rowMajorValues)
        : rows (numRows), columns (numColumns), values (std::move (rowMajorValues)) {}

    /** The first dimension: frames. */
    std::size_t getNumRows() const noexcept { return rows; }
    /** The second dimension: values per frame. */
    std::size_t getNumColumns() const noexcept { return columns; }
    /** rows x columns. */
    std::size_t getNumValues() const noexcept { return values.size(); }

    float get (std::size_t row, std::size_t column) const noexcept { return values[row * columns + column]; }
    float& at (std::size_t row, std::size_t column) noexcept { return values[row * columns + column]; }

    const float* getData() const noexcept { return values.data(); }
    float* getData() noexcept { return values.data(); }

private:
    std::size_t rows = 0;
    std::size_t columns = 0;
    std::vector<float> values;
};
} // namespace tarvo
