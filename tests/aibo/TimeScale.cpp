// The robot tests run the library's time-outs and waits at a quarter of
// their length; the few that check the shipped lengths set full length.
#include "AiboTest.h"

namespace {

class QuarterTime : public testing::Environment {
public:
    void SetUp() override { quol::SetRobotTimeScale(aibo_test::kTimeScale); }
};

[[maybe_unused]] testing::Environment* const g_quarterTime = testing::AddGlobalTestEnvironment(new QuarterTime);

} // namespace
