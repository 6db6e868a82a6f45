#pragma once

#include "Algorithms/Vector.h"

#include <type_traits>

namespace tarvo
{
/** Layout tag: a complex value is two adjacent floats, real part first. */
struct ComplexInterleavedLayout
{
};

/** A view of interleaved complex values that somebody else owns.

    Complex value k has its real part at data[2 (start + k)] and its imaginary
    part right after it.
*/
template <typename T, typename Layout = ComplexInterleavedLayout>
class ComplexVectorView
{
public:
    ComplexVectorView() = default;

    ComplexVectorView (T* floatData, std::size_t capacityInValues, std::size_t startValue, std::size_t numValues) noexcept
        : data (floatData), capacity (capacityInValues), start (startValue), size (numValues) {}

    /** Views the same values through a const-qualified pointer. */
    template <typename Other, typename = std::enable_if_t<std::is_convertible_v<Other*, T*>
                                                          && ! std::is_same_v<Other, T>>>
    ComplexVectorView (const ComplexVectorView<Other, Layout>& other) noexcept
        : data (other.data), capacity (other.capacity), start (other.start), size (other.size) {}

    ComplexVectorView (const ComplexVectorView&) = default;
    ComplexVectorView& operator= (const ComplexVectorView&) = default;
    virtual ~ComplexVectorView() = default;

    /** The float storage. */
    T* data = nullptr;
    /** Complex values the storage holds. */
    std::size_t capacity = 0;
    /** Index of the first complex value in use. */
    std::size_t start = 0;
    /** Complex values in use. */
    std::size_t size = 0;
};

/** A ComplexVectorView that owns float storage of twice its capacity.

    Default-constructed it is empty and owns nothing. Copies are deep.
*/
template <typename T, typename Layout = ComplexInterleavedLayout>
class ComplexVector : public ComplexVectorView<T, Layout>
{
    static_assert (std::is_same_v<T, float>, "complex vectors hold float values");

public:
    ComplexVector() = default;

    ComplexVector (const ComplexVector& other) : ComplexVectorView<T, Layout>(), storage (other.storage) { adoptStorage (other); }

    ComplexVector& operator= (const ComplexVector& other)
    {
        if (this != &other)
        {
            storage = other.storage;
            adoptStorage (other);
        }
        return *this;
    }

    ~ComplexVector() override = default;

    /** Gives the vector numValues complex values (capacity numValues, start 0).
        The same size keeps the buffer and its values. */
    void resize (std::size_t numValues)
    {
        storage.resize (2 * numValues);
        this->data = storage.data;
        this->capacity = numValues;
        this->start = 0;
        this->size = numValues;
    }

    /** 2 x capacity floats. */
    Vector<float> storage;

private:
    void adoptStorage (const ComplexVector& other)
    {
        this->data = storage.data;
        this->capacity = other.capacity;
        this->start = other.start;
        this->size = other.size;
    }
};
} // namespace tarvo
