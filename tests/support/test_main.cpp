// Test entry: a real application object (offscreen), then GoogleTest. The
// number and date settings come from the process locale, as for users.

#include "platform/widgets/application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    tally::widgets::Application app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
