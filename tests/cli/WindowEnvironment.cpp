// The window of the comparison runs under Qt's offscreen platform, set here for this process
// alone: the program the tests start gets no platform, and needs none.

#include <gtest/gtest.h>

#include "app/Application.h"
#include "app/ErrorDialog.h"

namespace patrimonio::test {
namespace {

class WindowEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "cli_tests";
        static char* argv[] = {name, nullptr};
        app_ = new Application(argc, argv);
        setErrorPresenterForTesting([](const QString&, const QString& text) {
            ADD_FAILURE() << "error dialog: " << text.toStdString();
        });
    }
    void TearDown() override {
        setErrorPresenterForTesting({});
        delete app_;
    }

private:
    Application* app_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new WindowEnvironment);

}  // namespace
}  // namespace patrimonio::test
