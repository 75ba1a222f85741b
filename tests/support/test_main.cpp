// Test entry: a real application object (offscreen), then GoogleTest.

#include "platform/text/format_settings.h"
#include "platform/widgets/application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    tally::widgets::Application app(argc, argv);
    tally::text::FormatSettings::setCurrent(tally::text::FormatSettings::russian());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
