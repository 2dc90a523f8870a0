// GoogleTest's main with the Qt application object that the code under test
// needs for its event loop: QApplication for widget tests, else QCoreApplication.
#include <gtest/gtest.h>

#ifdef PIKOMIKE_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();  // test discovery at build time needs no display
    }
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
