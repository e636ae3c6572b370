// Every test program starts as the viewer does: with the program's object
// types and animator kinds registered, in their order, before the first test.
#include <gtest/gtest.h>

#include "main/AnimatorTypes.h"
#include "main/ObjectTypes.h"
#include "main/SubWindow.h"

namespace {

class ProgramTypes : public ::testing::Environment {
public:
    void SetUp() override {
        ObjectTypes::registerAll();
        AnimatorTypes::registerAll();
        SubWindow::registerKind();
    }
};

const auto* const programTypes = ::testing::AddGlobalTestEnvironment(new ProgramTypes);

}  // namespace
