#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

namespace wadrin::test {

// A home folder of its own for the settings file and the user's WadrinRate.conf, a machine
// configuration folder (XDG_CONFIG_DIRS) of its own, and the
// QApplication of the test program. HOME is set before the first QSettings use, which fixes the
// user configuration folder. Register it with ::testing::AddGlobalTestEnvironment.
class TemporaryHomeEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        home = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(home->isValid());
        setenv("HOME", QFile::encodeName(home->path()).constData(), 1);
        unsetenv("XDG_CONFIG_HOME");
        // The machine's configuration folder too: nothing is read from /etc/xdg.
        setenv("XDG_CONFIG_DIRS",
               QFile::encodeName(home->filePath(QStringLiteral("xdg"))).constData(), 1);
        static int argc = 1;
        static char name[] = "wadrin_test";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override {
        app.reset();
        home.reset();
    }

  private:
    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<QApplication> app;
};

}  // namespace wadrin::test
