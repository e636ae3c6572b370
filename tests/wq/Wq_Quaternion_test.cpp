#include "wq/Wq_Quaternion.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <sstream>
#include <vector>

namespace {

// Reference maths in double: rotations through Rodrigues' formula and
// quaternion powers through the Hamilton product, independent of the class.
using V3 = std::array<double, 3>;
using Q = std::array<double, 4>; // w, x, y, z

V3 unit(V3 v)
{
    const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / n, v[1] / n, v[2] / n};
}

V3 rotateAbout(const V3& v, const V3& k, double degrees)
{
    const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    const double kv = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
    const V3 kxv = {k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]};
    V3 r;
    for (int i = 0; i < 3; ++i)
        r[i] = v[i] * c + kxv[i] * s + k[i] * kv * (1 - c);
    return r;
}

// Row-vector rotation matrix: row i is the image of the i-th basis vector.
std::array<double, 9> rotationRows(const V3& axis, double degrees)
{
    std::array<double, 9> m;
    for (int i = 0; i < 3; ++i) {
        V3 e = {0, 0, 0};
        e[i] = 1;
        const V3 r = rotateAbout(e, axis, degrees);
        for (int j = 0; j < 3; ++j)
            m[3 * i + j] = r[j];
    }
    return m;
}

Q axisAngle(const V3& axis, double degrees)
{
    const double h = degrees * M_PI / 360.0;
    return {std::cos(h), std::sin(h) * axis[0], std::sin(h) * axis[1], std::sin(h) * axis[2]};
}

Q hamilton(const Q& a, const Q& b)
{
    return {a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3],
            a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2],
            a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1],
            a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0]};
}

// q0 (q0^-1 q1)^t: the geodesic from q0 through q1 on the unit sphere.
Q geodesic(const Q& q0, const Q& q1, double t)
{
    const Q r = hamilton({q0[0], -q0[1], -q0[2], -q0[3]}, q1);
    const double half = std::acos(std::max(-1.0, std::min(1.0, r[0])));
    const double s = std::sqrt(r[1] * r[1] + r[2] * r[2] + r[3] * r[3]);
    Q power = {std::cos(t * half), 0, 0, 0};
    for (int i = 1; i < 4; ++i)
        power[i] = s > 0 ? std::sin(t * half) * r[i] / s : 0.0;
    return hamilton(q0, power);
}

Wq_Quaternion toWq(const Q& q)
{
    return Wq_Quaternion(float(q[0]), float(q[1]), float(q[2]), float(q[3]));
}

void expectQuaternion(const Q& expected, const Wq_Quaternion& q, double tolerance,
                      const std::string& what)
{
    EXPECT_NEAR(expected[0], q.w, tolerance) << what;
    EXPECT_NEAR(expected[1], q.x, tolerance) << what;
    EXPECT_NEAR(expected[2], q.y, tolerance) << what;
    EXPECT_NEAR(expected[3], q.z, tolerance) << what;
}

// The sign the conversion picks among q and -q: w positive; for a half
// turn, the first of x, y that is not negligible positive.
Q canonical(Q q)
{
    const auto flip = [&q]() {
        for (double& c : q)
            c = -c;
    };
    if (q[0] * q[0] > 1e-9) {
        if (q[0] < 0)
            flip();
    } else if (q[1] * q[1] > 1e-9) {
        if (q[1] < 0)
            flip();
    } else if (q[2] * q[2] > 1e-9) {
        if (q[2] < 0)
            flip();
    } else if (q[3] < 0) {
        flip();
    }
    return q;
}

struct Turn {
    V3 axis;
    double degrees;
};

std::vector<Turn> turns()
{
    const V3 axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, unit({1, 1, 0}), unit({1, 1, 1}),
                       unit({1, 2, 3}), unit({-0.3, 0.5, -0.8}), unit({0, -1, 1e-3})};
    const double angles[] = {0, 10, 90, 135, 179.99, 179.999, 180, 200, 359};
    std::vector<Turn> all;
    for (const V3& a : axes)
        for (double d : angles)
            all.push_back({a, d});
    return all;
}

std::string describe(const Turn& t)
{
    std::ostringstream os;
    os << t.degrees << " degrees about (" << t.axis[0] << ", " << t.axis[1] << ", " << t.axis[2]
       << ")";
    return os.str();
}

} // namespace

TEST(Wq_Quaternion, ConstructsNormalizesAndPrints)
{
    const Wq_Quaternion identity;
    EXPECT_EQ(1.0f, identity.w);
    EXPECT_EQ(0.0f, identity.x);
    EXPECT_EQ(0.0f, identity.y);
    EXPECT_EQ(0.0f, identity.z);

    Wq_Quaternion q(1, 1, 1, 1);
    Wq_Quaternion copy(q);
    q.Normalize();
    expectQuaternion({0.5, 0.5, 0.5, 0.5}, q, 1e-7, "normalized");
    expectQuaternion({1, 1, 1, 1}, copy, 0, "copy");

    Wq_Quaternion zero(0, 0, 0, 0);
    zero.Normalize();
    expectQuaternion({0, 0, 0, 0}, zero, 0, "zero stays zero");

    std::ostringstream os;
    os << Wq_Quaternion(0.5f, -0.5f, 0.25f, 1.0f);
    EXPECT_EQ("{0.5, -0.5, 0.25, 1}", os.str());
}

TEST(Wq_Quaternion, ToMatrixIsTheRowVectorRotation)
{
    for (const Turn& turn : turns()) {
        const Wq_Matrix4 m = toWq(axisAngle(turn.axis, turn.degrees)).ToMatrix();
        const auto expected = rotationRows(turn.axis, turn.degrees);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                const double e = (i < 3 && j < 3) ? expected[3 * i + j] : (i == j ? 1.0 : 0.0);
                EXPECT_NEAR(e, m.GetElement(i, j), 1e-6) << describe(turn);
            }
    }
    // It agrees with the matrix's own rotation builder.
    Wq_Matrix4 built;
    built.BuildRotation(40, 'y');
    const Wq_Matrix4 fromQuaternion = toWq(axisAngle({0, 1, 0}, 40)).ToMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(built.GetElement(i / 4, i % 4), fromQuaternion.GetElement(i / 4, i % 4), 1e-5);
}

TEST(Wq_Quaternion, FromMatrixRecoversTheRotation)
{
    for (const Turn& turn : turns()) {
        // The matrix comes from the reference, rounded to float.
        const auto rows = rotationRows(turn.axis, turn.degrees);
        Wq_Matrix4 m;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m.SetElement(i, j, float(rows[3 * i + j]));
        m.SetElement(3, 3, 1);

        Wq_Quaternion q;
        q.FromMatrix(m);
        ASSERT_TRUE(std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y)
                    && std::isfinite(q.z))
            << describe(turn) << ": " << q;
        expectQuaternion(canonical(axisAngle(turn.axis, turn.degrees)), q, 2e-5, describe(turn));

        // And back: the same matrix.
        const Wq_Matrix4 again = q.ToMatrix();
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(m.GetElement(i / 4, i % 4), again.GetElement(i / 4, i % 4), 5e-5)
                << describe(turn);
    }
}

TEST(Wq_Quaternion, FromMatrixOfAxisHalfTurns)
{
    const struct {
        float diagonal[3];
        Q expected;
    } cases[] = {
        {{1, 1, 1}, {1, 0, 0, 0}},
        {{1, -1, -1}, {0, 1, 0, 0}},
        {{-1, 1, -1}, {0, 0, 1, 0}},
        {{-1, -1, 1}, {0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        Wq_Matrix4 m;
        for (int i = 0; i < 3; ++i)
            m.SetElement(i, i, c.diagonal[i]);
        m.SetElement(3, 3, 1);
        Wq_Quaternion q(9, 9, 9, 9);
        q.FromMatrix(m);
        expectQuaternion(c.expected, q, 0, "diagonal");
    }
    // The matrix builder's half turn about x, with its slightly short pi.
    Wq_Matrix4 rx;
    rx.BuildRotation(180, 'x');
    Wq_Quaternion q;
    q.FromMatrix(rx);
    expectQuaternion({0, 1, 0, 0}, q, 1e-5, "BuildRotation(180, 'x')");
    EXPECT_EQ(0.0f, q.w);
}

TEST(Wq_Quaternion, SlerpFollowsTheGeodesic)
{
    std::mt19937 rng(41);
    std::uniform_real_distribution<double> coordinate(-1, 1), angle(-170, 170);
    for (int round = 0; round < 20; ++round) {
        const Q q0 = axisAngle(unit({coordinate(rng), coordinate(rng), coordinate(rng)}), angle(rng));
        Q q1 = axisAngle(unit({coordinate(rng), coordinate(rng), coordinate(rng)}), angle(rng));
        if (round % 4 == 3) // a negative dot product: the longer arc, not flipped
            for (double& c : q1)
                c = -c;
        const Wq_Quaternion a = toWq(q0), b = toWq(q1);
        for (double t : {0.0, 0.2, 0.5, 0.9, 1.0}) {
            Wq_Quaternion out;
            a.Slerp(b, t, out);
            expectQuaternion(geodesic(q0, q1, t), out, 2e-5, "slerp");
        }
    }

    // Half way from the identity to a quarter turn about z is an eighth turn.
    Wq_Quaternion mid;
    toWq(axisAngle({0, 0, 1}, 0)).Slerp(toWq(axisAngle({0, 0, 1}, 90)), 0.5, mid);
    expectQuaternion(axisAngle({0, 0, 1}, 45), mid, 1e-6, "eighth turn");

    // The ends are reproduced.
    const Wq_Quaternion p(0.5f, 0.5f, -0.5f, 0.5f), r(0.0f, 0.6f, 0.0f, 0.8f);
    Wq_Quaternion out;
    p.Slerp(r, 0.0, out);
    expectQuaternion({0.5, 0.5, -0.5, 0.5}, out, 1e-6, "t = 0");
    p.Slerp(r, 1.0, out);
    expectQuaternion({0.0, 0.6, 0.0, 0.8}, out, 1e-6, "t = 1");

    // Into one of its own operands.
    Wq_Quaternion self = p;
    self.Slerp(r, 1.0, self);
    expectQuaternion({0.0, 0.6, 0.0, 0.8}, self, 1e-6, "in place");
}

TEST(Wq_Quaternion, SlerpOfParallelAndOppositeQuaternionsStaysFinite)
{
    Wq_Quaternion q(1, 2, 3, 4);
    q.Normalize();
    const Wq_Quaternion half(0.5f, 0.5f, -0.5f, 0.5f);
    for (double t : {0.0, 0.3, 0.5, 0.75, 1.0}) {
        // Equal quaternions: linear weights that add up to one.
        Wq_Quaternion same;
        q.Slerp(q, t, same);
        expectQuaternion({q.w, q.x, q.y, q.z}, same, 1e-6, "equal");

        // Exactly opposite quaternions leave no plane to turn in: linear
        // weights, never the huge values of 1 / sin(pi).
        Wq_Quaternion opposite;
        half.Slerp(Wq_Quaternion(-0.5f, -0.5f, 0.5f, -0.5f), t, opposite);
        const double k = 0.5 * (1.0 - 2.0 * t);
        expectQuaternion({k, k, -k, k}, opposite, 1e-6, "opposite");

        // Opposite up to float rounding, where the dot product may fall
        // just below -1: still finite and of at most unit length.
        Wq_Quaternion nearly;
        q.Slerp(Wq_Quaternion(-q.w, -q.x, -q.y, -q.z), t, nearly);
        const double length = std::sqrt(double(nearly.w) * nearly.w + double(nearly.x) * nearly.x
                                        + double(nearly.y) * nearly.y + double(nearly.z) * nearly.z);
        EXPECT_TRUE(std::isfinite(length)) << nearly;
        EXPECT_LE(length, 1.0 + 1e-5) << nearly;
    }
}
