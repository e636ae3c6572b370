// Fixed-size vectors: N components of T, component i at index i.
//
// Conventions kept by everything built on them:
// - components are x, y, z, w (also r, g, b, a), in that order;
// - the product of two vectors is taken component by component;
// - the normal of a zero vector is the zero vector;
// - integer vectors wrap on overflow (two's complement), and dividing one
//   by zero throws DivisionByZero and leaves it unchanged;
// - the length of an integer vector is the true length truncated toward
//   zero (capped at the largest int), and its normal divides by that.
#pragma once

#include "kelp/Exception.h"

#include <climits>
#include <cmath>
#include <type_traits>

namespace kelp {

// A named component or item beyond the vector's size.
class OutOfRange : public Exception {
public:
    OutOfRange() : Exception("Index out of range") {}
};

// An integer vector divided by zero.
class DivisionByZero : public Exception {
public:
    DivisionByZero() : Exception("integer division by zero") {}
};

namespace detail {

// Integer arithmetic through unsigned types, so overflow wraps instead of
// being undefined; floating point stays as it is.
template <class T>
T add(T a, T b)
{
    if constexpr (std::is_integral_v<T>) {
        using U = std::make_unsigned_t<T>;
        return static_cast<T>(static_cast<U>(a) + static_cast<U>(b));
    } else {
        return a + b;
    }
}

template <class T>
T subtract(T a, T b)
{
    if constexpr (std::is_integral_v<T>) {
        using U = std::make_unsigned_t<T>;
        return static_cast<T>(static_cast<U>(a) - static_cast<U>(b));
    } else {
        return a - b;
    }
}

template <class T>
T multiply(T a, T b)
{
    if constexpr (std::is_integral_v<T>) {
        using U = std::make_unsigned_t<T>;
        return static_cast<T>(static_cast<U>(a) * static_cast<U>(b));
    } else {
        return a * b;
    }
}

template <class T>
T divide(T a, T b)
{
    if constexpr (std::is_integral_v<T>) {
        // The one quotient that does not fit: it wraps like the others.
        if (b == -1)
            return subtract(T(0), a);
        return a / b;
    } else {
        return a / b;
    }
}

}  // namespace detail

template <class T, int N>
class Vector {
    static_assert(N >= 1, "a vector has at least one component");

public:
    // All components zero.
    Vector() : v{} {}
    // All components equal to value.
    explicit Vector(T value)
    {
        for (int i = 0; i < N; ++i)
            v[i] = value;
    }
    // Every component becomes value.
    Vector& operator=(T value)
    {
        for (int i = 0; i < N; ++i)
            v[i] = value;
        return *this;
    }

    Vector operator+(const Vector& other) const
    {
        Vector result;
        for (int i = 0; i < N; ++i)
            result.v[i] = detail::add(v[i], other.v[i]);
        return result;
    }

    Vector operator-(const Vector& other) const
    {
        Vector result;
        for (int i = 0; i < N; ++i)
            result.v[i] = detail::subtract(v[i], other.v[i]);
        return result;
    }

    // Component by component.
    Vector operator*(const Vector& other) const
    {
        Vector result;
        for (int i = 0; i < N; ++i)
            result.v[i] = detail::multiply(v[i], other.v[i]);
        return result;
    }

    Vector operator*(T s) const
    {
        Vector result;
        for (int i = 0; i < N; ++i)
            result.v[i] = detail::multiply(v[i], s);
        return result;
    }

    Vector operator/(T s) const
    {
        if constexpr (std::is_integral_v<T>) {
            if (s == 0)
                throw DivisionByZero();
        }
        Vector result;
        for (int i = 0; i < N; ++i)
            result.v[i] = detail::divide(v[i], s);
        return result;
    }

    // Compound operators: compute the binary operation, assign it, return a
    // copy of the new value. A throwing operation leaves the vector as it was.
    const Vector operator/=(T s)
    {
        const Vector result = *this / s;
        *this = result;
        return *this;
    }

    const Vector operator*=(T s)
    {
        const Vector result = *this * s;
        *this = result;
        return *this;
    }

    const Vector operator+=(const Vector& other)
    {
        const Vector result = *this + other;
        *this = result;
        return *this;
    }

    const Vector operator-=(const Vector& other)
    {
        const Vector result = *this - other;
        *this = result;
        return *this;
    }

    T dot(const Vector& other) const
    {
        T sum = T(0);
        for (int i = 0; i < N; ++i)
            sum = detail::add(sum, detail::multiply(v[i], other.v[i]));
        return sum;
    }

    T length() const
    {
        if constexpr (std::is_integral_v<T>) {
            const double exact = exactLength();
            return exact >= double(INT_MAX) ? T(INT_MAX) : static_cast<T>(exact);
        } else {
            return static_cast<T>(exactLength());
        }
    }

    // The unit vector in this vector's direction; zero for a zero vector.
    Vector normal() const
    {
        Vector result;
        if constexpr (std::is_integral_v<T>) {
            const T size = length();
            if (size == 0)
                return result;
            return *this / size;
        } else {
            const double size = exactLength();
            if (!(size > 0.0))
                return result;
            for (int i = 0; i < N; ++i)
                result.v[i] = static_cast<T>(v[i] / size);
            return result;
        }
    }

    // Named components: x y z w, or r g b a. A name beyond N throws OutOfRange.
    T& x() { return component(0); }
    T& y() { return component(1); }
    T& z() { return component(2); }
    T& w() { return component(3); }
    T& r() { return component(0); }
    T& g() { return component(1); }
    T& b() { return component(2); }
    T& a() { return component(3); }

    // Component i, counted from 0; throws OutOfRange outside [0, N).
    T& component(int i)
    {
        if (i < 0 || i >= N)
            throw OutOfRange();
        return v[i];
    }
    T component(int i) const
    {
        if (i < 0 || i >= N)
            throw OutOfRange();
        return v[i];
    }

    operator T*() { return v; }
    operator const T*() const { return v; }

    static constexpr int size() { return N; }

protected:
    // In double, so float vectors near the top of their range do not
    // overflow on the way.
    double exactLength() const
    {
        double sum = 0.0;
        for (int i = 0; i < N; ++i)
            sum += double(v[i]) * double(v[i]);
        return std::sqrt(sum);
    }

    T v[N];
};

using Vector4f = Vector<float, 4>;
using Vector3f = Vector<float, 3>;
using Vector2f = Vector<float, 2>;
using Vector3d = Vector<double, 3>;
using Vector2d = Vector<double, 2>;
using Vector3i = Vector<int, 3>;

}  // namespace kelp
