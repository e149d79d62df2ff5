// The main of the test programs that need a QApplication: widgets under the
// offscreen platform unless the caller chose one.
#include <gtest/gtest.h>

#include <QApplication>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
// A message that an engine's thread posts to a window is built on that
// thread and read on the window's, after Qt's event queue handed it over
// under a lock inside Qt, which ThreadSanitizer does not see: without this,
// every read of a posted message would count as a race with its making.
extern "C" const char* __tsan_default_suppressions() {
    return "race:PostEmuMessage\n";
}
#endif
#endif

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
