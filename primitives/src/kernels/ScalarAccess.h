// Single elements of any type at any address (UndefinedBehaviorSanitizer checks
// alignment, so never a plain dereference), for kernels over other element
// types than float. A target header (see simd/Sse2Ops.h).

template <class T>
T loadScalar (const T* p)
{
    T value;
    std::memcpy (&value, p, sizeof value);
    return value;
}

template <class T>
void storeScalar (T* p, T value)
{
    std::memcpy (p, &value, sizeof value);
}

inline std::uintptr_t addressMod16 (const void* p)
{
    return reinterpret_cast<std::uintptr_t> (p) % 16;
}
