#include "app/main_form.h"
#include "data/data_module.h"
#include "platform/widgets/application.h"
#include "platform/widgets/error_display.h"

#include <memory>

int main(int argc, char* argv[])
{
    tally::widgets::Application app(argc, argv);
    try {
        TMainForm mainForm;
        const auto dataModule = std::make_unique<TDataModule1>();
        mainForm.showMaximized();
        app.exec();
    } catch (...) {
        tally::widgets::ErrorDisplay::showCurrentException();
    }
    return 0;
}
