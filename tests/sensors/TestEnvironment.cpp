// The diagnostic log of the sensor tests goes to a temporary directory, not the working one.
#include "platform/ProgramDirectory.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace {

class LogDirectory : public ::testing::Environment {
public:
    void SetUp() override {
        dir_ = std::make_unique<trelvo::test::TempDir>();
        trelvo::platform::SetProgramDirectory(dir_->path(), "test_sensors");
    }

private:
    std::unique_ptr<trelvo::test::TempDir> dir_;
};

[[maybe_unused]] ::testing::Environment* const kLogDirectory = ::testing::AddGlobalTestEnvironment(new LogDirectory);

}  // namespace
