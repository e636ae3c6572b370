/*
 * Checks the fixed-size vector's arithmetic against the same sums done in double, over random
 * vectors of float, double and int, and then its edge cases one at a time. A templated check draws
 * two vectors per round from a generator with a fixed seed, so a failure comes back on the next
 * run. Integers follow rules of their own, tested apart from the floating types: quotients and
 * lengths are truncated, overflow wraps and division by zero throws.
 */
#include "kelp/Vector.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>

using kelp::Vector;

namespace {

// Integers stay within 1000 either way, so a product is at most a million and a sum of three
// products fits an int. Overflow has a test of its own.
template <class T, int N>
Vector<T, N> make(std::mt19937& rng)
{
    Vector<T, N> v;
    if constexpr (std::is_integral_v<T>) {
        std::uniform_int_distribution<int> d(-1000, 1000);
        for (int i = 0; i < N; ++i)
            v[i] = d(rng);
    } else {
        std::uniform_real_distribution<double> d(-100.0, 100.0);
        for (int i = 0; i < N; ++i)
            v[i] = static_cast<T>(d(rng));
    }
    return v;
}

// An absolute part plus a relative one, so values near zero keep some room: a float result near 99
// may be off by 0.0001. Integers take the 1e-12 branch, which for whole numbers means equal.
template <class T>
double tolerance(double magnitude)
{
    if constexpr (std::is_same_v<T, float>)
        return 1e-6 * (1.0 + std::fabs(magnitude));
    else
        return 1e-12 * (1.0 + std::fabs(magnitude));
}

// Each operation against the same sum computed in double, on random vectors.
template <class T, int N>
void checkMaths()
{
    std::mt19937 rng(N * 31 + sizeof(T));
    for (int round = 0; round < 500; ++round) {
        const Vector<T, N> a = make<T, N>(rng), b = make<T, N>(rng);
        // 2.5 would be cut to 2 as an integer, so integers get a divisor of their own.
        const T s = std::is_integral_v<T> ? T(3) : T(2.5);
        const Vector<T, N> sum = a + b, difference = a - b, product = a * b, scaled = a * s,
                           quotient = a / s;
        double dot = 0.0, squares = 0.0;
        for (int i = 0; i < N; ++i) {
            EXPECT_NEAR(sum[i], double(a[i]) + b[i], tolerance<T>(a[i] + b[i]));
            EXPECT_NEAR(difference[i], double(a[i]) - b[i], tolerance<T>(a[i] - b[i]));
            EXPECT_NEAR(product[i], double(a[i]) * b[i], tolerance<T>(double(a[i]) * b[i]));
            EXPECT_NEAR(scaled[i], double(a[i]) * s, tolerance<T>(double(a[i]) * s));
            if constexpr (std::is_integral_v<T>)
                EXPECT_EQ(quotient[i], a[i] / s);
            else
                EXPECT_NEAR(quotient[i], double(a[i]) / s, tolerance<T>(double(a[i]) / s));
            dot += double(a[i]) * b[i];
            squares += double(a[i]) * a[i];
        }
        // The terms can reach 10000 and cancel to almost nothing, leaving rounding that is large
        // beside the sum; the factor of 100 allows for it.
        EXPECT_NEAR(a.dot(b), dot, tolerance<T>(dot) * 100);
        const double length = std::sqrt(squares);
        if constexpr (std::is_integral_v<T>) {
            // The integer length is cut, not rounded: (1, 1, 1) has length 1.
            EXPECT_EQ(a.length(), T(length));
        } else {
            EXPECT_NEAR(a.length(), length, tolerance<T>(length));
            const Vector<T, N> unit = a.normal();
            for (int i = 0; i < N; ++i)
                EXPECT_NEAR(unit[i], a[i] / length, tolerance<T>(1.0));
        }
    }
}

}  // namespace

TEST(Vector, MathsOfEveryInstanceAgainstDouble)
{
    checkMaths<float, 4>();
    checkMaths<float, 3>();
    checkMaths<float, 2>();
    checkMaths<double, 3>();
    checkMaths<double, 2>();
    checkMaths<int, 3>();
}

TEST(Vector, ConstructorsFillEveryComponent)
{
    const Vector<double, 3> zero;
    const Vector<int, 3> sevens(7);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(zero[i], 0.0);
        EXPECT_EQ(sevens[i], 7);
    }
}

TEST(Vector, CompoundOperatorsUpdateInPlaceAndReturnTheNewValue)
{
    Vector<float, 2> v(6.0f);
    const Vector<float, 2> other(2.0f);
    // The value runs 6, 8, 6, 18, 9 through the lines below. Reading either component of the
    // results shows that both were updated.
    const Vector<float, 2> added = (v += other);
    EXPECT_EQ(v[0], 8.0f);
    EXPECT_EQ(added[0], 8.0f);
    EXPECT_EQ((v -= other)[1], 6.0f);
    EXPECT_EQ((v *= 3.0f)[0], 18.0f);
    EXPECT_EQ((v /= 2.0f)[1], 9.0f);
    EXPECT_EQ(v[0], 9.0f);

    Vector<int, 3> i(7);
    EXPECT_EQ((i *= 3)[2], 21);
    EXPECT_EQ((i /= 2)[0], 10);
}

TEST(Vector, AccessorsNameTheirComponentsAndRefuseThoseBeyondTheSize)
{
    Vector<double, 3> v;
    EXPECT_EQ(&v.x(), &v.r());
    EXPECT_EQ(&v.y(), &v.g());
    EXPECT_EQ(&v.z(), &v.b());
    // The pointer conversion gives the first component, with the others right behind it, so a
    // vector can be handed over as a plain array.
    EXPECT_EQ(static_cast<double*>(v), &v.x());
    EXPECT_EQ(&v.y(), static_cast<double*>(v) + 1);
    v.z() = 4.0;
    EXPECT_EQ(v[2], 4.0);
    EXPECT_THROW(v.w(), kelp::OutOfRange);
    EXPECT_THROW(v.a(), kelp::OutOfRange);

    Vector<float, 2> flat;
    EXPECT_THROW(flat.z(), kelp::OutOfRange);
    EXPECT_THROW(flat.b(), kelp::OutOfRange);
    EXPECT_THROW(flat.component(-1), kelp::OutOfRange);
    Vector<float, 4> four;
    EXPECT_EQ(&four.w(), &four.a());
    try {
        flat.w();
    } catch (const kelp::OutOfRange& e) {
        EXPECT_STREQ(e.what(), "Index out of range");
    }
}

TEST(Vector, IntegerDivisionByZeroThrowsAndLeavesTheVector)
{
    Vector<int, 3> v(6);
    EXPECT_THROW(v / 0, kelp::DivisionByZero);
    // The divisor has to be checked before a component is written, or the vector would be left
    // half divided.
    EXPECT_THROW(v /= 0, kelp::DivisionByZero);
    EXPECT_EQ(v[0], 6);
    EXPECT_EQ(v[2], 6);
}

TEST(Vector, IntegerOverflowWraps)
{
    const Vector<int, 3> top(INT_MAX), bottom(INT_MIN);
    const Vector<int, 3> one(1);
    EXPECT_EQ((top + one)[0], INT_MIN);
    EXPECT_EQ((bottom - one)[0], INT_MAX);
    // INT_MIN / -1 has no int result and traps on some processors, so it needs handling apart from
    // the ordinary quotient.
    EXPECT_EQ((bottom / -1)[0], INT_MIN);
    EXPECT_EQ((top * 2)[1], -2);
    // The true length is about 1.73 times INT_MAX; unlike the sums, it stops at the largest int.
    EXPECT_EQ(top.length(), INT_MAX);
}

TEST(Vector, ZeroVectorHasAZeroNormal)
{
    const Vector<float, 3> zeroFloats;
    const Vector<int, 3> zeroInts;
    EXPECT_EQ(zeroFloats.normal()[0], 0.0f);
    EXPECT_EQ(zeroInts.normal()[2], 0);
    // The square of 1e-30 is zero in float, and that of 3e38 below is infinite. A length summed
    // from float squares would lose the direction in both cases.
    const Vector<float, 3> tiny(1e-30f);
    EXPECT_NEAR(tiny.normal().length(), 1.0f, 1e-6f);
    const Vector<float, 3> huge(3e38f);
    EXPECT_NEAR(huge.normal()[0], 1.0f / std::sqrt(3.0f), 1e-6f);
}
