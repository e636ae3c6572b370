// A projection as a saved scene names it: the element written for the
// catalogue's entries, for projections scripts created and for southern
// zones; each found again, or made again where it is missing and
// converting as the one described (against PROJ); the refusals of what is
// no description, and of what cannot be found or made; and the scene
// taking a description as `tq projection set` takes a projection.

#include "engine/pose/ProjectionDescription.h"

#include <gtest/gtest.h>
#include <proj.h>

#include <cmath>
#include <string>

#include "cutil/ErrorMessage.h"
#include "engine/base/ScriptMadeItems.h"
#include "engine/events/CategoryNodes.h"
#include "engine/pose/ProjectionSpec.h"
#include "engine/scene/Scene3D.h"
#include "utilities/DottedAddress.h"

namespace {

class ProjectionDescriptionTest : public ::testing::Test {
protected:
    void SetUp() override {
        CategoryNodes::attachToRoot();
        ProjectionSpec::init();
    }
    static ProjectionSpec* at(const std::string& address) {
        return dynamic_cast<ProjectionSpec*>(DottedAddress::root()->findItem(address));
    }
    // A projection made as `tq projection create` makes it.
    static ProjectionSpec* created(const char* parent, const char* name, int kind, double longitude,
                                   double latitude) {
        auto* spec = new ProjectionSpec(name, false);
        spec->setParameters(kind, longitude, latitude, 0.0, 0.0);
        DottedAddress::root()->find(std::string(".PROJECTION.") + parent)->addChild(spec->getAddress());
        ScriptMadeItems::add(spec);
        return spec;
    }
    static ProjectionDescription parsed(const std::string& text) {
        ProjectionDescription description;
        std::string problem;
        EXPECT_TRUE(description.parse(text, problem)) << text << ": " << problem;
        return description;
    }
    static int childrenNamed(const char* parent, const std::string& name) {
        DottedAddress* node = DottedAddress::root()->find(parent);
        int count = 0;
        for (int i = 0; node && node->getChild(i); ++i)
            count += node->getChild(i)->getName() == name;
        return count;
    }
};

TEST_F(ProjectionDescriptionTest, EachProjectionIsWrittenAndFoundAgain) {
    ProjectionSpec* mercator = created("MERCATOR", "route", ProjectionSpec::MERCATOR, 15.0, 78.0);
    ProjectionSpec* south = created("UTM", "south23", ProjectionSpec::UTM, -45.0, -25.0);
    const struct {
        ProjectionSpec* spec;
        const char* element;
    } cases[] = {
        {at(".PROJECTION.POLAR.NORTH"),
         R"(<Projection name="POLAR.NORTH" type="Polar" parameters="0 90 0 0"/>)"},
        {at(".PROJECTION.MERCATOR.DEFAULT"),
         R"(<Projection name="MERCATOR.DEFAULT" type="Mercator" parameters="0 0 0 0"/>)"},
        {ProjectionSpec::getIdentity(), R"(<Projection name="IDENTITY" type="Identity" parameters="0 0 0 0"/>)"},
        {ProjectionSpec::utmZone(33), R"(<Projection name="UTM.ZONE33" type="UTM" parameters="15 0 0 0"/>)"},
        {ProjectionSpec::utmZone(23, true),
         R"(<Projection name="UTM.ZONE23S" type="UTM" parameters="-45 -1 0 0"/>)"},
        {mercator, R"(<Projection name="MERCATOR.route" type="Mercator" parameters="15 78 0 0"/>)"},
        {south, R"(<Projection name="UTM.south23" type="UTM" parameters="-45 -25 0 0"/>)"},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.spec, nullptr) << c.element;
        const ProjectionDescription description = ProjectionDescription::of(*c.spec);
        EXPECT_EQ(description.element(), c.element);
        std::string problem;
        EXPECT_EQ(parsed(description.element()).findOrMake(problem), c.spec) << c.element << problem;
        EXPECT_TRUE(description.describes(*c.spec)) << c.element;
    }
    // A southern zone is one projection, however it is asked for.
    EXPECT_EQ(ProjectionSpec::utmZone(23, true), ProjectionSpec::utmZone(23, true));
    EXPECT_NE(ProjectionSpec::utmZone(23, true), ProjectionSpec::utmZone(23));
    EXPECT_EQ(childrenNamed(".PROJECTION.UTM", "ZONE23S"), 1);
    // Without an address there is nothing to find it by.
    ProjectionSpec homeless("", false);
    homeless.setParameters(ProjectionSpec::UTM, 10.0, 50.0, 0, 0);
    EXPECT_TRUE(ProjectionDescription::of(homeless).empty());
    EXPECT_EQ(ProjectionDescription::of(homeless).element(), "");
    delete mercator;
    delete south;
}

// A viewer that lacks the projection makes it from the description, below
// the parent it names, converting where PROJ puts the points; a script may
// delete it again. A zone of the catalogue, or a southern zone, made so is
// the one the catalogue answers from then on.
TEST_F(ProjectionDescriptionTest, AMissingProjectionIsMadeAndConvertsAsTheOneDescribed) {
    PJ_CONTEXT* context = proj_context_create();
    const struct {
        const char* element;
        const char* address;
        const char* proj;
        double longitude, latitude;
    } cases[] = {
        {R"(<Projection name="MERCATOR.saved" type="Mercator" parameters="15 78 0 0"/>)",
         ".PROJECTION.MERCATOR.saved", "+proj=merc +lon_0=15 +lat_ts=78 +ellps=WGS84", 15.5, 78.2},
        {R"(<Projection name="POLAR.mine" type="Polar" parameters="-45 -71 0 0"/>)", ".PROJECTION.POLAR.mine",
         "+proj=stere +lat_0=-90 +lat_ts=-71 +lon_0=-45 +ellps=WGS84", -40.0, -75.0},
        {R"(<Projection name="UTM.s23" type="UTM" parameters="-45 -25.2 0 0"/>)", ".PROJECTION.UTM.s23",
         "+proj=utm +zone=23 +south +ellps=WGS84", -45.2, -25.0},
        {R"(<Projection name="UTM.ZONE50S" type="UTM" parameters="117 -1 0 0"/>)", ".PROJECTION.UTM.ZONE50S",
         "+proj=utm +zone=50 +south +ellps=WGS84", 116.0, -31.9},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(at(c.address), nullptr) << c.address;
        std::string problem;
        ProjectionSpec* made = parsed(c.element).findOrMake(problem);
        ASSERT_NE(made, nullptr) << c.element << ": " << problem;
        EXPECT_EQ(at(c.address), made);
        EXPECT_EQ(parsed(c.element).findOrMake(problem), made) << "made once";
        // As one a script created; a zone as the catalogue's.
        EXPECT_EQ(ScriptMadeItems::contains(made), std::string(c.address).find("ZONE") == std::string::npos);
        EXPECT_EQ(ProjectionDescription::of(*made).element(), c.element);
        double x = 0, y = 0;
        ASSERT_TRUE(made->apply(c.longitude, c.latitude, x, y));
        PJ* reference = proj_create(context, c.proj);
        ASSERT_NE(reference, nullptr) << c.proj;
        const PJ_XY expected =
            proj_trans(reference, PJ_FWD, proj_coord(proj_torad(c.longitude), proj_torad(c.latitude), 0, 0)).xy;
        EXPECT_NEAR(x, expected.x, 0.05) << c.element;
        EXPECT_NEAR(y, expected.y, 0.05) << c.element;
        proj_destroy(reference);
    }
    EXPECT_EQ(ProjectionSpec::utmZone(50, true), at(".PROJECTION.UTM.ZONE50S"));
    EXPECT_EQ(childrenNamed(".PROJECTION.UTM", "ZONE50S"), 1);

    // A catalogue zone a script deleted comes back once, as the catalogue's.
    delete ProjectionSpec::utmZone(41);
    ASSERT_EQ(at(".PROJECTION.UTM.ZONE41"), nullptr);
    std::string problem;
    ProjectionSpec* zone41 =
        parsed(R"(<Projection name="UTM.ZONE41" type="UTM" parameters="63 0 0 0"/>)").findOrMake(problem);
    ASSERT_NE(zone41, nullptr) << problem;
    EXPECT_EQ(ProjectionSpec::utmZone(41), zone41);
    EXPECT_EQ(childrenNamed(".PROJECTION.UTM", "ZONE41"), 1);
    for (const char* address : {".PROJECTION.MERCATOR.saved", ".PROJECTION.POLAR.mine", ".PROJECTION.UTM.s23"})
        delete at(address);
    proj_context_destroy(context);
}

TEST_F(ProjectionDescriptionTest, WhatIsNoDescriptionIsRefusedWithWhy) {
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"not xml", "not a Projection element"},
        {R"(<Object name="POLAR.NORTH" type="Polar" parameters="0 90 0 0"/>)", "not a Projection element"},
        {R"(<Projection type="Polar" parameters="0 90 0 0"/>)", "needs a name, a type and parameters"},
        {R"(<Projection name="POLAR.NORTH" parameters="0 90 0 0"/>)", "needs a name, a type and parameters"},
        {R"(<Projection name="POLAR.NORTH" type="Polar"/>)", "needs a name, a type and parameters"},
        {R"(<Projection name="" type="Polar" parameters="0 90 0 0"/>)", "is not the address of a projection"},
        {R"(<Projection name="." type="Polar" parameters="0 90 0 0"/>)", "is not the address of a projection"},
        {R"(<Projection name="POLAR..NORTH" type="Polar" parameters="0 90 0 0"/>)", "is not the address"},
        {R"(<Projection name="POLAR." type="Polar" parameters="0 90 0 0"/>)", "is not the address"},
        {R"(<Projection name="#*.NORTH" type="Polar" parameters="0 90 0 0"/>)", "is not the address"},
        {R"(<Projection name="POLAR.NORTH" type="polar" parameters="0 90 0 0"/>)",
         "type \"polar\" is not Identity, UTM, Mercator or Polar"},
        {R"(<Projection name="POLAR.NORTH" type="Polar" parameters="0 90 0"/>)",
         "false northing is not a finite number"},
        {R"(<Projection name="POLAR.NORTH" type="Polar" parameters="0 nan 0 0"/>)",
         "centre latitude is not a finite number"},
        {R"(<Projection name="POLAR.NORTH" type="Polar" parameters="inf 90 0 0"/>)",
         "centre longitude is not a finite number"},
        {R"(<Projection name="POLAR.NORTH" type="Polar" parameters="0 90 1e400 0"/>)",
         "false easting is not a finite number"},
        {R"(<Projection name="POLAR.NORTH" type="Polar" parameters="0 90.5 0 0"/>)",
         "centre latitude is out of range"},
        {R"(<Projection name="POLAR.NORTH" type="Polar" parameters="-361 90 0 0"/>)",
         "centre longitude is out of range"},
        {R"(<Projection name="POLAR.NORTH" type="Polar" parameters="0 90 0 2e8"/>)",
         "false northing is out of range"},
        {R"(<Projection name="POLAR.NORTH" type="Polar" parameters="0 90 0 0 5"/>)", "more than four numbers"},
        {R"(<Projection name="POLAR.NORTH" type="Polar" parameters="0 90 0 0x"/>)", "more than four numbers"},
    };
    for (const auto& c : cases) {
        ProjectionDescription description;
        std::string problem;
        EXPECT_FALSE(description.parse(c.text, problem)) << c.text;
        EXPECT_NE(problem.find(c.why), std::string::npos) << c.text << ": " << problem;
        EXPECT_TRUE(description.empty()) << c.text;
    }
}

// A name that is another projection's here, a parent that is missing or
// outside PROJECTION, parameters the library refuses and an identity of
// its own are refused with why, and nothing is left made.
TEST_F(ProjectionDescriptionTest, WhatCannotBeFoundOrMadeIsRefusedWithWhy) {
    const std::string posable = CategoryNodes::posable()->getFullName();
    const struct {
        std::string text;
        std::string why;
        const char* leftOver;
    } cases[] = {
        {R"(<Projection name="MERCATOR.DEFAULT" type="Mercator" parameters="10 0 0 0"/>)",
         "MERCATOR.DEFAULT (Mercator 10 0 0 0) was asked for, but MERCATOR.DEFAULT here is Mercator 0 0 0 0",
         nullptr},
        {R"(<Projection name="UTM.ZONE33" type="UTM" parameters="15 -1 0 0"/>)",
         "UTM.ZONE33 (UTM 15 -1 0 0) was asked for, but UTM.ZONE33 here is UTM 15 0 0 0", nullptr},
        {R"(<Projection name="UTM" type="UTM" parameters="15 0 0 0"/>)", "but UTM here is no projection", nullptr},
        {R"(<Projection name="NOWHERE.x" type="Mercator" parameters="10 0 0 0"/>)",
         "cannot be made here: NOWHERE does not exist", ".PROJECTION.NOWHERE.x"},
        {"<Projection name=\"" + posable + ".x\" type=\"Mercator\" parameters=\"10 0 0 0\"/>",
         "cannot be made here: " + posable + " is not below PROJECTION", nullptr},
        {R"(<Projection name="UTM.far" type="UTM" parameters="200 0 0 0"/>)",
         "the projection library refuses it", ".PROJECTION.UTM.far"},
        {R"(<Projection name="own" type="Identity" parameters="0 0 0 0"/>)",
         "only the catalogue's IDENTITY is one", ".PROJECTION.own"},
    };
    error_set_output("/dev/null");
    for (const auto& c : cases) {
        std::string problem;
        EXPECT_EQ(parsed(c.text).findOrMake(problem), nullptr) << c.text;
        EXPECT_NE(problem.find(c.why), std::string::npos) << c.text << ": " << problem;
        if (c.leftOver) {
            EXPECT_EQ(DottedAddress::root()->find(c.leftOver), nullptr) << c.leftOver;
        }
    }
    error_set_output("stderr");
}

// The scene takes a description as `tq projection set` takes a
// projection: when it has none, or has this one; another stays, and
// nothing is made for the description it refused.
TEST_F(ProjectionDescriptionTest, TheSceneTakesADescriptionAsItTakesAProjection) {
    Scene3D scene(0, nullptr);
    EXPECT_EQ(scene.describeProjection(), "");
    const std::string north = R"(<Projection name="POLAR.NORTH" type="Polar" parameters="0 90 0 0"/>)";
    std::string problem;
    ASSERT_TRUE(scene.applyProjection(north, problem)) << problem;
    EXPECT_EQ(scene.getCurrentProjection(), at(".PROJECTION.POLAR.NORTH"));
    EXPECT_STREQ(scene.getProjectionName(), "POLAR.NORTH");
    EXPECT_EQ(scene.describeProjection(), north);
    EXPECT_TRUE(scene.applyProjection(north, problem)) << "the one it has";
    EXPECT_TRUE(scene.applyProjection(
        R"(<Projection name=".PROJECTION.POLAR.NORTH" type="Polar" parameters="0 90 0 0"/>)", problem))
        << "named in full: " << problem;

    EXPECT_FALSE(scene.applyProjection(
        R"(<Projection name="MERCATOR.later" type="Mercator" parameters="10 20 0 0"/>)", problem));
    EXPECT_EQ(problem, "MERCATOR.later was requested, but POLAR.NORTH is active");
    EXPECT_EQ(at(".PROJECTION.MERCATOR.later"), nullptr);
    EXPECT_FALSE(scene.applyProjection("<Projection/>", problem));
    EXPECT_EQ(scene.getCurrentProjection(), at(".PROJECTION.POLAR.NORTH"));

    // Cleared, it takes one made from its description.
    scene.setProjection(nullptr, true);
    ASSERT_TRUE(scene.applyProjection(
        R"(<Projection name="MERCATOR.later" type="Mercator" parameters="10 20 0 0"/>)", problem))
        << problem;
    ProjectionSpec* later = at(".PROJECTION.MERCATOR.later");
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(scene.getCurrentProjection(), later);
    EXPECT_EQ(later->getUseCount(), 1);
    scene.setProjection(nullptr, true);
    delete later;
}

}  // namespace

// A projection is its kind and parameters: one of another name converts
// alike, so places given in it join a viewer in the other, either way. A
// scene without a projection yet still refuses a name that is another
// projection's here.
TEST_F(ProjectionDescriptionTest, TheSameProjectionUnderAnotherNameIsTheSame) {
    ProjectionSpec* mine = created("UTM", "mine27", ProjectionSpec::UTM, -21.0, 0.0);
    ProjectionSpec* zone = ProjectionSpec::utmZone(27);
    ASSERT_NE(zone, nullptr);
    const ProjectionDescription ofMine = ProjectionDescription::of(*mine);
    const ProjectionDescription ofZone = ProjectionDescription::of(*zone);
    EXPECT_TRUE(ofMine.describes(*zone));
    EXPECT_TRUE(ofZone.describes(*mine));
    EXPECT_EQ(ofMine.clashWith(zone), "");
    EXPECT_EQ(ofZone.clashWith(mine), "");
    // Another zone, or another kind, is another projection.
    EXPECT_FALSE(ofMine.describes(*ProjectionSpec::utmZone(28)));
    EXPECT_NE(ofMine.clashWith(ProjectionSpec::utmZone(27, true)), "");
    EXPECT_NE(ofMine.clashWith(at(".PROJECTION.POLAR.NORTH")), "");
    // With no projection yet, the name is what a scene is found by.
    EXPECT_NE(parsed(R"(<Projection name="UTM.mine27" type="UTM" parameters="15 0 0 0"/>)").clashWith(nullptr)
                  .find("UTM.mine27 in this viewer is another projection"),
              std::string::npos);
    delete mine;
}
