#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

namespace tarvo
{
/** A float buffer of n elements from the operation table's allocator, aligned
    for the installed processor level. Binds the table first if nothing has yet.
    Throws std::bad_alloc on failure. */
float* allocateFloatBuffer (std::size_t n);

/** Releases a buffer from allocateFloatBuffer; null is allowed. */
void freeFloatBuffer (float* buffer);

//==============================================================================
/** A view of contiguous values that somebody else owns.

    Views are passed by value; copying one copies the pointer and the count,
    never the values. Use Vector when the buffer should be owned.
*/
template <typename T>
class VectorView
{
public:
    VectorView() = default;

    /** Views numElements values starting at dataToView. */
    VectorView (T* dataToView, std::size_t numElements) noexcept
        : data (dataToView), elementCount (numElements) {}

    /** Views the same values through a more const-qualified pointer (float -> float const). */
    template <typename Other, typename = std::enable_if_t<std::is_convertible_v<Other*, T*>
                                                          && ! std::is_same_v<Other, T>>>
    VectorView (const VectorView<Other>& other) noexcept
        : data (other.data), elementCount (other.size()) {}

    VectorView (const VectorView&) = default;
    VectorView& operator= (const VectorView&) = default;
    virtual ~VectorView() = default;

    /** The number of elements. */
    std::size_t size() const noexcept { return elementCount; }

    T& operator[] (std::size_t index) const noexcept { return data[index]; }
    T* begin() const noexcept { return data; }
    T* end() const noexcept { return data + elementCount; }

    /** The first element; may be null when size() is 0. */
    T* data = nullptr;

protected:
    std::size_t elementCount = 0;
};

//==============================================================================
/** A VectorView that owns its buffer when it allocated it (ownsData).

    Float buffers come from the operation table's aligned allocator, every
    other element type from the general heap. New buffers are not initialised
    (class elements are default-constructed). Copies are deep: a copy always
    owns its own buffer with the same values.
*/
template <typename T>
class Vector : public VectorView<T>
{
public:
    Vector() = default;

    /** An owned buffer of numElements uninitialised values. */
    explicit Vector (std::size_t numElements) { resize (numElements); }

    /** A vector that only views foreign memory; it releases nothing. */
    Vector (T* foreignData, std::size_t numElements) noexcept : VectorView<T> (foreignData, numElements) {}

    Vector (const Vector& other) : VectorView<T>() { copyFrom (other); }

    Vector& operator= (const Vector& other)
    {
        if (this != &other)
            copyFrom (other);
        return *this;
    }

    Vector (Vector&& other) noexcept { takeFrom (other); }

    Vector& operator= (Vector&& other) noexcept
    {
        if (this != &other)
        {
            release();
            takeFrom (other);
        }
        return *this;
    }

    ~Vector() override { release(); }

    /** Makes this an owned buffer of newSize elements.

        An owning vector that already has newSize elements keeps its buffer and
        values. Otherwise the old buffer is released and, for newSize > 0, a new
        uninitialised one allocated; a vector that viewed foreign memory always
        gets its own buffer.
    */
    void resize (std::size_t newSize)
    {
        if (newSize == this->elementCount && ownsData)
            return;

        release();

        if (newSize != 0)
        {
            this->data = allocate (newSize);
            this->elementCount = newSize;
            ownsData = true;
        }
    }

    /** True when the vector allocated data and releases it. */
    bool ownsData = false;

private:
    static T* allocate (std::size_t numElements)
    {
        if constexpr (std::is_same_v<T, float>)
            return allocateFloatBuffer (numElements);
        else
            return new T[numElements];
    }

    void release() noexcept
    {
        if (ownsData)
        {
            if constexpr (std::is_same_v<T, float>)
                freeFloatBuffer (this->data);
            else
                delete[] this->data;
        }
        this->data = nullptr;
        this->elementCount = 0;
        ownsData = false;
    }

    void copyFrom (const Vector& other)
    {
        resize (other.size());
        if constexpr (std::is_trivially_copyable_v<T>)
        {
            if (other.size() != 0)
                std::memcpy (this->data, other.data, other.size() * sizeof (T));
        }
        else
        {
            std::copy (other.begin(), other.end(), this->data);
        }
    }

    void takeFrom (Vector& other) noexcept
    {
        this->data = std::exchange (other.data, nullptr);
        this->elementCount = std::exchange (other.elementCount, 0);
        ownsData = std::exchange (other.ownsData, false);
    }
};
} // namespace tarvo
